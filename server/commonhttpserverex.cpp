/*
 * Fills the base's three callback slots at every start, replacing what was set there, and passes
 * each call on as a signal through a handler a subclass can override.
 */
#include "server/commonhttpserverex.h"

void CommonHttpServerEx::startServer()
{
    setStartedCallback([this] { onServerStarted(); });
    setStoppedCallback([this] { onServerStopped(); });
    setErrorCallback([this](CommonError error) { onErrorCb(std::move(error)); });
    CommonHttpServer::startServer();
}

void CommonHttpServerEx::onServerStarted()
{
    Q_EMIT serverStarted();
}

void CommonHttpServerEx::onServerStopped()
{
    Q_EMIT serverStopped();
}

void CommonHttpServerEx::onErrorCb(CommonError error)
{
    m_lastError = error;
    Q_EMIT serverError(std::move(error));
}

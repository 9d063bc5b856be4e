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
    for (const auto& listener : startedListeners)
        listener();
}

void CommonHttpServerEx::onServerStopped()
{
    for (const auto& listener : stoppedListeners)
        listener();
}

void CommonHttpServerEx::onErrorCb(CommonError error)
{
    m_lastError = error;
    for (const auto& listener : errorListeners)
        listener(error);
}

#pragma once

#include "server/commonhttpserver.h"

#include <optional>

// The server with signals in place of single callbacks, so that any number
// of views and managers can watch its state and stop watching when they go.
class CommonHttpServerEx : public CommonHttpServer
{
    Q_OBJECT

public:
    using CommonHttpServer::CommonHttpServer;

    // Routes the three callbacks to the signals, then starts.
    void startServer() override;
    virtual void onServerStarted();
    virtual void onServerStopped();
    // Keeps the error as the last error, then emits serverError.
    virtual void onErrorCb(CommonError error);

    const std::optional<CommonError>& lastError() const { return m_lastError; }

Q_SIGNALS:
    void serverStarted();
    void serverStopped();
    void serverError(CommonError error);

private:
    std::optional<CommonError> m_lastError;
};

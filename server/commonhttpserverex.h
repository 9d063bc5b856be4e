#pragma once

#include "server/commonhttpserver.h"

#include <functional>
#include <optional>
#include <vector>

// The server with listener lists in place of single callbacks. Other parts
// add to the lists directly; listeners are called in order of registration
// and must not change their own list while it is being called.
class CommonHttpServerEx : public CommonHttpServer
{
public:
    using CommonHttpServer::CommonHttpServer;

    // Routes the three callbacks to the listener lists, then starts.
    void startServer() override;
    virtual void onServerStarted();
    virtual void onServerStopped();
    // Keeps the error as the last error, then tells the error listeners.
    virtual void onErrorCb(CommonError error);

    const std::optional<CommonError>& lastError() const { return m_lastError; }

    std::vector<std::function<void(CommonError)>> errorListeners;
    std::vector<std::function<void()>> startedListeners;
    std::vector<std::function<void()>> stoppedListeners;

private:
    std::optional<CommonError> m_lastError;
};

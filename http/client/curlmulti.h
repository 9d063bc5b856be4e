#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <curl/curl.h>

#include <memory>
#include <vector>

class QSocketNotifier;
class CurlTransfer;

// Runs one curl multi handle on the Qt event loop: curl tells us which
// sockets to watch and when to wake it, and we hand every event back to
// curl_multi_socket_action. Finished transfers are told through
// CurlTransfer::finish.
class CurlMulti : public QObject
{
    Q_OBJECT
public:
    // Keeps up to keptConnections idle connections for reuse by later
    // transfers; curl's own default is four per running transfer.
    explicit CurlMulti(int keptConnections);
    // Transfers still running are finished with an error.
    ~CurlMulti() override;

    // An easy handle for a new transfer, with curl's defaults: a kept one
    // when there is one. Making a handle and setting its defaults costs as
    // much as a small request itself.
    CURL* takeEasy();
    // Keeps the handle of an ended transfer for a later one.
    void giveBack(CURL* easy);
    // Expires with the multi handle; a transfer ended by the destructor must
    // not give its handle back.
    std::weak_ptr<const void> lifeToken() const { return m_life; }

    bool add(CurlTransfer* transfer);
    // Stops a running transfer without finishing it. Never call it from
    // inside a curl callback.
    void remove(CurlTransfer* transfer);

private:
    struct Watch
    {
        QSocketNotifier* read = nullptr;
        QSocketNotifier* write = nullptr;
    };

    static int socketCallback(CURL* easy, curl_socket_t socket, int what, void* self, void* socketData);
    static int timerCallback(CURLM* multi, long timeoutMs, void* self);
    void watch(curl_socket_t socket, int what);
    void unwatch(curl_socket_t socket);
    void act(curl_socket_t socket, int eventMask);
    void collectFinished();

    CURLM* m_multi = nullptr;
    QTimer m_timer;
    QHash<curl_socket_t, Watch> m_watches;
    QSet<CurlTransfer*> m_running;
    std::vector<CURL*> m_spareEasy;
    std::shared_ptr<const int> m_life = std::make_shared<const int>(0);
};

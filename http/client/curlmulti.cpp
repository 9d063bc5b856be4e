/*
 * Runs many curl transfers at once on the Qt event loop, without a thread of its own. curl names
 * the sockets and the time-out it waits for through two callbacks; these become socket notifiers
 * and one single-shot timer, whose signals come back through act(). Such a step may complete
 * transfers, so act() ends by collecting the finished ones and passing each its result. Easy
 * handles are reused between transfers, while open connections stay with the multi handle.
 */
#include "http/client/curlmulti.h"

#include "http/client/curltransfer.h"

#include <QSocketNotifier>

#include <algorithm>
#include <mutex>

namespace {
// Handles kept for reuse: as many as transfers usually run at once.
constexpr size_t kSpareEasyHandles = 16;

void ensureCurlGlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}
}

CurlMulti::CurlMulti(int keptConnections)
{
    ensureCurlGlobalInit();
    m_multi = curl_multi_init();
    // curl takes 0 as leave to size the connection cache itself, so the smallest limit passed is
    // 1.
    curl_multi_setopt(m_multi, CURLMOPT_MAXCONNECTS, long(std::max(keptConnections, 1)));
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &CurlMulti::socketCallback);
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &CurlMulti::timerCallback);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
}

CurlMulti::~CurlMulti()
{
    // The set is emptied first, so a remove() made during finish() finds nothing and does not take
    // the handle out a second time.
    const QSet<CurlTransfer*> running = std::exchange(m_running, {});
    for (CurlTransfer* transfer : running) {
        curl_multi_remove_handle(m_multi, transfer->easy());
        transfer->finish(CURLE_ABORTED_BY_CALLBACK, HttpErrorKind::Other);
    }
    curl_multi_cleanup(m_multi);
    for (CURL* easy : m_spareEasy)
        curl_easy_cleanup(easy);
    // curl_multi_cleanup() may still call socketCallback(), so the watches are deleted only after
    // it.
    for (const Watch& w : std::as_const(m_watches)) {
        delete w.read;
        delete w.write;
    }
}

CURL* CurlMulti::takeEasy()
{
    if (m_spareEasy.empty())
        return curl_easy_init();
    CURL* easy = m_spareEasy.back();
    m_spareEasy.pop_back();
    return easy;
}

void CurlMulti::giveBack(CURL* easy)
{
    if (!easy)
        return;
    if (m_spareEasy.size() >= kSpareEasyHandles) {
        curl_easy_cleanup(easy);
        return;
    }
    // Back to curl's defaults; the connections stay with the multi handle.
    curl_easy_reset(easy);
    m_spareEasy.push_back(easy);
}

// The handle must carry its transfer as CURLOPT_PRIVATE, because collectFinished() finds the
// transfer through it. On false nothing is registered, and finish() will not be called from here.
bool CurlMulti::add(CurlTransfer* transfer)
{
    if (curl_multi_add_handle(m_multi, transfer->easy()) != CURLM_OK)
        return false;
    m_running.insert(transfer);
    return true;
}

// Drops a transfer without calling its finish(). One that has already finished is no longer in the
// set, so nothing happens.
void CurlMulti::remove(CurlTransfer* transfer)
{
    if (m_running.remove(transfer))
        curl_multi_remove_handle(m_multi, transfer->easy());
}

int CurlMulti::socketCallback(CURL*, curl_socket_t socket, int what, void* self, void*)
{
    auto* multi = static_cast<CurlMulti*>(self);
    if (what == CURL_POLL_REMOVE)
        multi->unwatch(socket);
    else
        multi->watch(socket, what);
    return 0;
}

int CurlMulti::timerCallback(CURLM*, long timeoutMs, void* self)
{
    auto* multi = static_cast<CurlMulti*>(self);
    // curl must not be re-entered from its own callback, so even a 0 ms
    // wake-up goes through the event loop.
    if (timeoutMs < 0)
        multi->m_timer.stop();
    else
        multi->m_timer.start(int(timeoutMs));
    return 0;
}

void CurlMulti::watch(curl_socket_t socket, int what)
{
    Watch& w = m_watches[socket];
    const bool wantRead = what == CURL_POLL_IN || what == CURL_POLL_INOUT;
    const bool wantWrite = what == CURL_POLL_OUT || what == CURL_POLL_INOUT;
    if (wantRead && !w.read) {
        w.read = new QSocketNotifier(qintptr(socket), QSocketNotifier::Read, this);
        connect(w.read, &QSocketNotifier::activated, this, [this, socket] { act(socket, CURL_CSELECT_IN); });
    }
    if (wantWrite && !w.write) {
        w.write = new QSocketNotifier(qintptr(socket), QSocketNotifier::Write, this);
        connect(
            w.write, &QSocketNotifier::activated, this, [this, socket] { act(socket, CURL_CSELECT_OUT); });
    }
    // A change from CURL_POLL_INOUT to CURL_POLL_IN keeps both notifiers but disables the write
    // one, which would otherwise keep firing while the socket can take data.
    if (w.read)
        w.read->setEnabled(wantRead);
    if (w.write)
        w.write->setEnabled(wantWrite);
}

void CurlMulti::unwatch(curl_socket_t socket)
{
    const Watch w = m_watches.take(socket);
    // The notifier may be the one whose signal is being delivered.
    for (QSocketNotifier* notifier : { w.read, w.write }) {
        if (notifier) {
            notifier->setEnabled(false);
            notifier->deleteLater();
        }
    }
}

void CurlMulti::act(curl_socket_t socket, int eventMask)
{
    int running = 0;
    curl_multi_socket_action(m_multi, socket, eventMask, &running);
    collectFinished();
}

void CurlMulti::collectFinished()
{
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(m_multi, &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        // Removing the handle invalidates the message, so the handle and the result are copied out
        // first. The removal comes before finish(), so by then the handle is free to be given back
        // and reset.
        CURL* easy = message->easy_handle;
        const CURLcode code = message->data.result;
        CurlTransfer* transfer = nullptr;
        curl_easy_getinfo(easy, CURLINFO_PRIVATE, &transfer);
        m_running.remove(transfer);
        curl_multi_remove_handle(m_multi, easy);
        if (transfer)
            transfer->finish(code);
    }
}

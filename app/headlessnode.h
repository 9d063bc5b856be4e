#pragma once

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

class Application;
class QuaymoverItem;

// The node's console side: prints its address, connection code and peers,
// and carries out the script options (password, connect, shared text) as
// the matching user actions would. Without a window it also starts the
// server; with one, the main page does.
class HeadlessNode : public QObject
{
public:
    explicit HeadlessNode(Application& app)
        : m_app(app)
    {
    }
    void start(bool startServer);

private:
    QCoro::Task<> afterFirstStart();
    QCoro::Task<> connectTarget(QString argument);
    // The script's downloads and uploads, one after another, with the first
    // peer in the node list.
    QCoro::Task<> transferFiles();
    // Starts the item unless it runs already, and waits until it ends.
    static QCoro::Task<> runToEnd(std::shared_ptr<QuaymoverItem> item);

    Application& m_app;
    bool m_started = false;
    // Without a window this node runs what the window's controls would.
    bool m_windowless = false;
    QString m_lastPeersLine;
    qint64 m_receivedPrinted = 0;
};

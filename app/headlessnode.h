#pragma once

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

class Application;

// The node without a window: starts the server, prints its address and
// connection code, and carries out the script options (password, connect,
// shared text) as the matching user actions would.
class HeadlessNode : public QObject
{
public:
    explicit HeadlessNode(Application& app) : m_app(app) {}
    void start();

private:
    QCoro::Task<> afterFirstStart();
    QCoro::Task<> connectTarget(QString argument);
    // The script's downloads and uploads, one after another, with the first
    // peer in the node list.
    QCoro::Task<> transferFiles();

    Application& m_app;
    bool m_started = false;
    QString m_lastPeersLine;
    qsizetype m_receivedPrinted = 0;
};

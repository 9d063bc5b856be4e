#pragma once

#include "cli/clirequest.h"
#include "cli/devicelocation.h"
#include "peers/nodecallcontext.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

class CliSink;
class NodeQuaymoverMgrs;
class PeerTlsPins;
class SaveDirMgr;
class SelfTransferNode;
class ShareClipBoardMgr;
class TransferNodeMgr;

// What commands work with: the node's managers, whichever process runs
// them.
struct CliServices
{
    SelfTransferNode& selfNode;
    TransferNodeMgr& nodeMgr;
    NodeQuaymoverMgrs& transferMgrs;
    ShareClipBoardMgr& shareClipBoardMgr;
    SaveDirMgr& saveDirMgr;
    PeerTlsPins& tlsPins;
    NodeCallContext callContext;
    QString nodeId;
    // A node started for one command knows no peers yet: they push their
    // lists to it within a sync period. Zero in a running instance.
    std::chrono::milliseconds groupWait { 0 };
};

// Carries out one command on a node and writes its output to a sink; the
// same for a node of its own and for a running instance, so that the
// output is the same either way.
class CliRunner
{
public:
    explicit CliRunner(CliServices services)
        : m_services(services)
    {
    }

    // The exit code (CliExit).
    QCoro::Task<int> run(CliRequest request, CliSink& sink);

    // The node that a DEVICE argument names, reached directly (as
    // "connect" without a password would) when it is an address that no
    // known node has; none after printing why, with the exit code in *exit.
    QCoro::Task<std::shared_ptr<TransferNodeWrap>> resolve(QString device, CliSink& sink, CliExit* exit);

    CliServices& services() { return m_services; }

private:
    QCoro::Task<int> devices(CliRequest request, CliSink& sink);
    QCoro::Task<int> status(CliRequest request, CliSink& sink);
    QCoro::Task<int> clip(CliRequest request, CliSink& sink);
    QCoro::Task<int> connect(CliRequest request, CliSink& sink);
    // A node of its own waits for its peers' pushes, up to groupWait or
    // until `device` (when given) is known.
    QCoro::Task<> awaitGroup(QString device);
    // Each peer asked once more, so that online and offline are fresh.
    QCoro::Task<> refreshOnline();

    CliServices m_services;
    bool m_groupAwaited = false;
};

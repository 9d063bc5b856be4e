#pragma once

#include "cli/clirequest.h"
#include "files/fileuri.h"
#include "peers/savediritembean.h"
#include "server/transfernodewrap.h"

#include <QList>

#include <qcoro/qcorotask.h>

#include <memory>

class CliRunner;
class CliSink;
class QuaymoverItem;

// The commands on a device's files: list, download, upload. Transfers are
// items of the node's transfer list, so a running instance shows them in
// its window as if the user had started them there.
class CliFiles
{
public:
    explicit CliFiles(CliRunner& runner)
        : m_runner(runner)
    {
    }

    QCoro::Task<int> ls(CliRequest request, CliSink& sink);
    QCoro::Task<int> get(CliRequest request, CliSink& sink);
    QCoro::Task<int> send(CliRequest request, CliSink& sink);

private:
    // The device, its spaces and the folder or file a "DEVICE:SPACE/PATH"
    // argument names; none after printing why, with the exit code in
    // *exit.
    struct Place
    {
        std::shared_ptr<TransferNodeWrap> node;
        QList<SaveDirItemBean> spaces;
        bool hasSpace = false;
        FileUri uri;
    };
    QCoro::Task<std::optional<Place>> place(QString argument, CliSink& sink, CliExit* exit);
    // Runs the item to its end, showing its progress; true when it arrived.
    // target: where it goes, for the report ("" for the item's local path).
    static QCoro::Task<bool> runItem(
        std::shared_ptr<QuaymoverItem> item, QString source, QString target, bool json, CliSink& sink);

    CliRunner& m_runner;
};

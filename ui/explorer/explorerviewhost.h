#pragma once

#include <QPoint>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class FetchProgressSession;
class UploadProgressSession;

// What an explorer controller asks of the screen it is shown on: dialogs,
// short messages, the loading overlay. The desktop view implements it with
// its widgets; tests with a recorder.
class ExplorerViewHost
{
public:
    struct TextInput
    {
        QString title;
        QString hint;
        QString initText;
    };

    // What to do with a file whose name the target folder holds already.
    struct ConflictAnswer
    {
        enum class Choice { Replace, KeepBoth, Skip };
        Choice choice = Choice::Skip;
        // The same for every further name of this batch.
        bool forRest = false;
    };

    virtual ~ExplorerViewHost() = default;

    // A one-field dialog that refuses empty input; onConfirm answers why it
    // refuses a text, shown under the field, or nothing, and it closes.
    virtual void showTextInput(TextInput input, std::function<QString(const QString&)> onConfirm) = 0;
    // A question before deleting, "取消" being the default answer;
    // onDelete runs after "删除".
    virtual void confirmDelete(const QString& question, std::function<void()> onDelete) = 0;
    virtual void toast(const QString& text) = 0;
    // Runs the task with the window's loading overlay shown.
    virtual QCoro::Task<> runUnderOverlay(std::function<QCoro::Task<>()> task) = 0;
    // "替换", "保留两者" or "跳过" for `name`; `more` tells that further
    // names may follow, for "对其余文件执行相同操作". Closing it skips.
    virtual QCoro::Task<ConflictAnswer> askConflict(QString name, bool more) = 0;
    // Dialogs that poll the session every 500 ms.
    virtual void showUploadProgress(std::shared_ptr<UploadProgressSession> session) = 0;
    virtual void showFetchProgress(std::shared_ptr<FetchProgressSession> session) = 0;
    // The one-entry "粘贴" menu at a screen position.
    virtual void showPasteMenu(QPoint globalPosition, std::function<void()> onPaste) = 0;
    // Save as, for local files.
    virtual void saveFiles(QStringList paths) = 0;
};

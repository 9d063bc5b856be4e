/*
 * Declares the explorer's view host for the desktop: it implements the ExplorerViewHost calls over
 * a context widget it does not own, and passes file saving to a helper built on the given dialogs.
 */
#pragma once

#include "ui/desktop/kit/dtcommonviewhelper.h"
#include "ui/explorer/explorerviewhost.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

// The explorer's dialogs, messages and overlay over the window of the
// widget it is made for.
class DesktopExplorerHost : public ExplorerViewHost
{
    // Supplies tr() with this class as translation context, without Q_OBJECT.
    Q_DECLARE_TR_FUNCTIONS(DesktopExplorerHost)

public:
    DesktopExplorerHost(QWidget* context, FileDialogs& dialogs);

    void showTextInput(TextInput input, std::function<QString(const QString&)> onConfirm) override;
    void confirmDelete(const QString& question, std::function<void()> onDelete) override;
    void toast(const QString& text) override;
    QCoro::Task<> runUnderOverlay(std::function<QCoro::Task<>()> task) override;
    QCoro::Task<ConflictAnswer> askConflict(QString name, bool more) override;
    void showUploadProgress(std::shared_ptr<UploadProgressSession> session) override;
    void showFetchProgress(std::shared_ptr<FetchProgressSession> session) override;
    void showPasteMenu(QPoint globalPosition, std::function<void()> onPaste) override;
    void saveFiles(QStringList paths) override;

private:
    // Turns null by itself when the widget is destroyed; test it before use, and again after any
    // co_await.
    QPointer<QWidget> m_context;
    DTCommonViewHelper m_save;
};

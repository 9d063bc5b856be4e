#pragma once

#include <QCoreApplication>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class FileUploadItem;

// The state behind the "adding files" dialog: one row per upload. The
// dialog polls it every 500 ms while shown. The uploads are transfer items
// of the list, so they go on when the dialog is sent away.
class UploadProgressSession
{
    Q_DECLARE_TR_FUNCTIONS(UploadProgressSession)

public:
    // onDone runs once, when the user closes the finished dialog.
    UploadProgressSession(QList<std::shared_ptr<FileUploadItem>> items, std::function<void()> onDone);

    int count() const { return int(m_items.size()); }
    QString fileName(int row) const;
    // "等待添加中", the percentage, "已添加", "添加失败" or "已取消".
    QString statusText(int row) const;
    // 0-100 while the row's file is on its way, else -1.
    int runningPercent(int row) const;
    // Every item ended, well or not: the dialog offers "完成".
    bool allFinal() const;
    // Every item arrived: nothing will change any more.
    bool allUploaded() const;
    // "完成" was chosen.
    void finish();
    // "取消": every upload not yet ended stops; the dialog then closes.
    void cancel();
    // "在后台进行": the dialog closes; onDone runs once every upload ended.
    void continueInBackground();

private:
    QList<std::shared_ptr<FileUploadItem>> m_items;
    std::function<void()> m_onDone;
};

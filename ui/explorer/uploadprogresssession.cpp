/*
 * Answers a dialog's questions about a batch of uploads and runs one completion callback when the
 * batch is dealt with. Row texts and percentages are read from the items at each call, so nothing
 * here has to be updated. finish(), cancel() and continueInBackground() each take the callback out
 * of m_onDone, so whichever comes first uses it up. When sent to the background, the callback
 * moves into handlers connected to the items and no longer needs this session.
 */
#include "ui/explorer/uploadprogresssession.h"

#include "files/fileuploaditem.h"

UploadProgressSession::UploadProgressSession(
    QList<std::shared_ptr<FileUploadItem>> items, std::function<void()> onDone)
    : m_items(std::move(items))
    , m_onDone(std::move(onDone))
{
}

QString UploadProgressSession::fileName(int row) const
{
    // value() gives a null pointer for a row out of range, so one test covers a bad row and a null
    // item.
    return m_items.value(row) ? m_items[row]->getFilename() : QString();
}

QString UploadProgressSession::statusText(int row) const
{
    const std::shared_ptr<FileUploadItem> item = m_items.value(row);
    if (!item)
        return QString();
    switch (item->state()) {
    case QuaymoverState::QS_UPLOADING:
        return QStringLiteral("%1%").arg(item->progressPercent());
    case QuaymoverState::QS_UPLOADED:
        return tr("已添加");
    case QuaymoverState::QS_ERROR:
        // A cancelled upload is in the error state too; only the failure reason sets it apart.
        return item->failure() == TransferFailure::Cancelled ? tr("已取消") : tr("添加失败");
    default:
        return tr("等待添加中");
    }
}

int UploadProgressSession::runningPercent(int row) const
{
    const std::shared_ptr<FileUploadItem> item = m_items.value(row);
    if (!item || item->state() != QuaymoverState::QS_UPLOADING)
        return -1;
    // Keeps the result within 0 to 100, so that -1 can only mean "not uploading".
    return std::clamp(item->progressPercent(), 0, 100);
}

bool UploadProgressSession::allFinal() const
{
    // With no items at all this is true, so an empty batch counts as ended.
    return std::all_of(
        m_items.cbegin(), m_items.cend(), [](const auto& item) { return isFinalState(item->state()); });
}

bool UploadProgressSession::allUploaded() const
{
    return std::all_of(m_items.cbegin(), m_items.cend(),
        [](const auto& item) { return item->state() == QuaymoverState::QS_UPLOADED; });
}

void UploadProgressSession::finish()
{
    // Emptied before the call, so a second finish(), even one made from inside the callback, does
    // nothing.
    if (std::function<void()> onDone = std::exchange(m_onDone, nullptr))
        onDone();
}

void UploadProgressSession::cancel()
{
    for (const auto& item : m_items)
        item->cancel();
    // Does not wait for the items to reach a final state.
    finish();
}

void UploadProgressSession::continueInBackground()
{
    std::function<void()> onDone = std::exchange(m_onDone, nullptr);
    if (!onDone)
        return;
    // Items that have already ended may send no further change, so the callback has to run right
    // here.
    if (allFinal()) {
        onDone();
        return;
    }
    // The items, not this session, outlive the dialog: each watches for the
    // last one to end. Weak references, so that no item keeps another.
    QList<std::weak_ptr<FileUploadItem>> watched(m_items.cbegin(), m_items.cend());
    // Shared by all the connections: once one of them has used the callback, the others find it
    // empty. Copies of the function would each run it.
    auto pending = std::make_shared<std::function<void()>>(std::move(onDone));
    for (const auto& item : m_items) {
        QuaymoverItem* raw = item.get();
        // Progress changes often; only an item that ended can be the last.
        QObject::connect(raw, &QuaymoverItem::changed, raw, [raw, watched, pending] {
            if (!*pending || !isFinalState(raw->state()))
                return;
            const bool allEnded = std::all_of(watched.cbegin(), watched.cend(), [](const auto& weak) {
                const auto item = weak.lock();
                // An item that no longer exists counts as ended.
                return !item || isFinalState(item->state());
            });
            if (allEnded)
                std::exchange(*pending, nullptr)();
        });
    }
}

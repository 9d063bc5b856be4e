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
        return tr("添加失败");
    default:
        return tr("等待添加中");
    }
}

int UploadProgressSession::runningPercent(int row) const
{
    const std::shared_ptr<FileUploadItem> item = m_items.value(row);
    if (!item || item->state() != QuaymoverState::QS_UPLOADING)
        return -1;
    return std::clamp(item->progressPercent(), 0, 100);
}

bool UploadProgressSession::allFinal() const
{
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
    if (std::function<void()> onDone = std::exchange(m_onDone, nullptr))
        onDone();
}

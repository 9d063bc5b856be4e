#include "ui/desktop/kit/valuenotifierforrefresh.h"

#include <QDateTime>

void ValueNotifierForRefresh::refresh()
{
    // Two refreshes within one millisecond still both notify.
    m_value = std::max(QDateTime::currentMSecsSinceEpoch(), m_value + 1);
    Q_EMIT refreshed();
}

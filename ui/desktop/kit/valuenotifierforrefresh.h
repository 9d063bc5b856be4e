#pragma once

#include <QObject>

// An observable stamp: refresh() sets it to the current time in milliseconds
// and tells the views built on it to update.
class ValueNotifierForRefresh : public QObject
{
    Q_OBJECT

public:
    qint64 value() const { return m_value; }
    void refresh();

Q_SIGNALS:
    void refreshed();

private:
    qint64 m_value = 0;
};

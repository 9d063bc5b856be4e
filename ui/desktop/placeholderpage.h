#pragma once

#include <QWidget>

class QLabel;

// Stands in the page area for a page that is not built yet: what it is
// and a line about it.
class PlaceholderPage : public QWidget
{
    Q_OBJECT

public:
    explicit PlaceholderPage(QWidget* parent = nullptr);
    void setTitle(const QString& title);
    void setLines(const QStringList& lines);

private:
    QLabel* m_title = nullptr;
    QLabel* m_lines = nullptr;
};

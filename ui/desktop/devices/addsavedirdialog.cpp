/*
 * Collects a folder path and an alias for a new storage space. The path is typed or filled in by
 * the system's folder dialog; the button and Return in either field lead to confirm(), which
 * passes both texts to refusal(). A refusal keeps the dialog open, otherwise it closes and emits
 * confirmed(). Nothing is stored here: adding the space is left to the signal's receiver.
 */
#include "ui/desktop/devices/addsavedirdialog.h"

#include "platform/filedialogs.h"
#include "ui/desktop/kit/theme.h"
#include "ui/desktop/kit/toastutils.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QLineEdit* field(const QString& hint, const char* name)
{
    auto* edit = new QLineEdit;
    edit->setObjectName(QLatin1String(name));
    edit->setPlaceholderText(hint);
    // A placeholder disappears once text is typed, so the hint is also kept as the accessible
    // name.
    edit->setAccessibleName(hint);
    edit->setStyleSheet(
        QStringLiteral("QLineEdit { border: 1px solid %1; border-radius: 4px; padding: 6px 8px;"
                       " background: white; }"
                       "QLineEdit:focus { border-color: %2; }")
            .arg(Theme::kDivider.name(), Theme::kThemeBlue.name()));
    return edit;
}
}

AddSaveDirDialog::AddSaveDirDialog(QWidget* context, FileDialogs& fileDialogs)
    : CardDialog(context, tr("添加存储空间"))
    , m_fileDialogs(fileDialogs)
    , m_path(field(tr("输入本地文件夹的路径"), "spacePath"))
    , m_alias(field(tr("输入目录别名(不超过20个字)"), "spaceAlias"))
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* pathRow = new QHBoxLayout;
    pathRow->setSpacing(6);
    pathRow->addWidget(m_path, 1);
    // Typing a path is error-prone; the system's folder dialog fills it in.
    auto* choose = new QPushButton(tr("选择…"));
    choose->setObjectName(QStringLiteral("chooseFolder"));
    choose->setCursor(Qt::PointingHandCursor);
    // Keeps Return from pressing this button; in the fields Return confirms the dialog.
    choose->setAutoDefault(false);
    choose->setStyleSheet(
        QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 4px; padding: 6px 10px;"
                       " background: white; color: %2; }"
                       "QPushButton:hover { border-color: %2; }")
            .arg(Theme::kDivider.name(), Theme::kThemeBlue.name()));
    connect(choose, &QPushButton::clicked, this, [this] {
        const QString folder = m_fileDialogs.chooseFolder();
        if (folder.isEmpty())
            return;
        // Shown with the platform's separators, which means backslashes on Windows.
        m_path->setText(QDir::toNativeSeparators(folder));
        // An alias already typed is kept. A folder name of 25 characters is cut to its first 20,
        // which refusal() accepts; a root such as "/" has no name, so the alias must then be
        // typed.
        if (m_alias->text().isEmpty())
            m_alias->setText(QFileInfo(folder).fileName().left(kMaxAliasLength));
    });
    pathRow->addWidget(choose);
    column->addLayout(pathRow);
    column->addWidget(m_alias);
    setBody(body);

    auto* cancel = addButton(tr("取消"), DialogButton::Secondary);
    auto* ok = addButton(tr("确定"), DialogButton::Primary);
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);
    connect(ok, &QPushButton::clicked, this, &AddSaveDirDialog::confirm);
    connect(m_path, &QLineEdit::returnPressed, this, &AddSaveDirDialog::confirm);
    connect(m_alias, &QLineEdit::returnPressed, this, &AddSaveDirDialog::confirm);
    setPreferredWidth(kWidth);
}

QString AddSaveDirDialog::refusal(const QString& path, const QString& alias)
{
    if (path.isEmpty())
        return tr("目录不能为空");
    if (alias.isEmpty())
        return tr("目录别名不能为空");
    // 20 passes and 21 is refused. QString::size() counts UTF-16 units, so a character outside the
    // basic plane, such as many emoji, counts as two.
    if (alias.size() > kMaxAliasLength)
        return tr("目录别名不能超过20个字");
    // Comes last, so the disk is only asked once both texts are acceptable. A path to a regular
    // file is refused as well.
    if (!QFileInfo(path).isDir())
        return tr("目录不存在，请输入有效目录");
    return {};
}

QWidget* AddSaveDirDialog::initialFocus() const
{
    return m_path;
}

void AddSaveDirDialog::confirm()
{
    const QString path = m_path->text();
    const QString alias = m_alias->text();
    if (const QString message = refusal(path, alias); !message.isEmpty()) {
        ToastUtils::showSnackBar(parentWidget(), message);
        return;
    }
    // The dialog closes before the receiver runs, so what the receiver opens does not meet it
    // still open. The texts were copied above and do not depend on the fields.
    close();
    Q_EMIT confirmed(path, alias);
}

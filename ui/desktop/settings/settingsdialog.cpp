/*
 * Builds a scrolling column of rows in a modal panel, each row a single button with a label or
 * check box at its right end. There is no confirm step: a change goes at once to the object that
 * owns the setting, and the constructor reads the starting states from the same objects. Two
 * values are refreshed while the dialog is open: the password state after an edit, and the update
 * tip whenever UpdateViewHelper signals refreshed. A password edit runs from editPassword through
 * applyPassword to refreshPassword.
 */
#include "ui/desktop/settings/settingsdialog.h"

#include "clipboard/shareclipboardmgr.h"
#include "core/appconfig.h"
#include "core/autostartsetting.h"
#include "peers/nearbynodemgr.h"
#include "core/envconfig.h"
#include "core/errorreporter.h"
#include "core/sharepreferenceutils.h"
#include "peers/transfernodemgr.h"
#include "platform/desktoplauncher.h"
#include "server/nodepwdmgr.h"
#include "server/selftransfernode.h"
#include "ui/desktop/kit/cardshadow.h"
#include "ui/desktop/settings/commonutils.h"
#include "ui/desktop/settings/phonepagedialog.h"
#include "ui/desktop/kit/dialogviewhelper.h"
#include "ui/desktop/kit/pagewidgets.h"
#include "ui/desktop/kit/roundcornercontainer.h"
#include "ui/desktop/kit/theme.h"
#include "ui/desktop/kit/toastutils.h"
#include "ui/desktop/settings/updateviewhelper.h"
#include "vendor/apphttphelper.h"
#include "web/webpage.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

namespace {
constexpr int kPanelWidth = 500;
constexpr int kPanelMarginV = 40;
constexpr int kRowHeight = 50;
// fromRgba reads the number as AARRGGBB, so the leading FF makes the colour fully opaque.
const QColor kPanelColour = QColor::fromRgba(0xFFF4F5F8);

// A white rounded row that acts as one button: its title at the left,
// whatever it shows at the right.
class SettingsRow : public QAbstractButton
{
public:
    // The class has no Q_OBJECT because it adds no signals or slots; clicked comes from
    // QAbstractButton.
    SettingsRow(const QString& title, QWidget* trailing, QWidget* parent)
        : QAbstractButton(parent)
    {
        // paintEvent does not draw the button's own text; the label below shows the title.
        setText(title);
        setAccessibleName(title);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(kRowHeight);
        // Makes Qt repaint the row when the pointer enters or leaves, which paintEvent relies on
        // for its hover colour.
        setAttribute(Qt::WA_Hover);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(16, 0, 16, 0);
        QLabel* label = PageWidgets::label(title, Theme::kTextPrimary, 14);
        // Clicks and the hand cursor over the title belong to the row.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(label);
        layout->addStretch(1);
        // Null for rows that show nothing at the right. Otherwise the layout makes the widget a
        // child of the row, which then owns it.
        if (trailing)
            layout->addWidget(trailing);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The outline appears on focus alone, so keyboard users can see which row they are on.
        painter.setPen(hasFocus() ? QPen(Theme::kThemeBlue, 1) : Qt::NoPen);
        painter.setBrush(underMouse() ? Theme::kHoverGrey : QColor(Qt::white));
        // Moved in by half a pixel so that the one-pixel outline falls on pixel centres: a row 50
        // high is drawn from 0.5 to 49.5. On the bare edge half of the line would be cut off.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }
};

QLabel* valueLabel(const QString& text)
{
    QLabel* label = PageWidgets::label(text, Theme::kTextSecondary, 13);
    // A click on the value reaches the row as if the label were not there.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}
}

SettingsDialog::SettingsDialog(QWidget* context, const DesktopContext& desktop, UpdateViewHelper& updates)
    : ModalLayer(context, Dialog)
    , m_desktop(desktop)
    , m_updates(updates)
    , m_clipboard(desktop.clipboard)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("settingsDialog"));

    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    column->addLayout(PageWidgets::dialogHeader(tr("设置"), "closeSettings", this));

    auto* rowsHost = new QWidget;
    rowsHost->setAutoFillBackground(false);
    auto* rows = new QVBoxLayout(rowsHost);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(10);

    // Starts empty; refreshPassword below fills it, so the wording comes from one place.
    m_passwordState = valueLabel(QString());
    connect(addRow(rows, tr("设置访问密码"), "passwordRow", m_passwordState), &QAbstractButton::clicked, this,
        &SettingsDialog::editPassword);
    refreshPassword();

    // Nothing is connected to this row: it shows the version, and a click has no effect.
    addRow(rows, tr("版本号"), "versionRow",
        valueLabel(
            QStringLiteral("%1(%2)").arg(desktop.envConfig.versionName(), desktop.envConfig.versionCode())));

#ifndef Q_OS_MACOS
    // The update row, its signals and both uses of refreshUpdateTip sit inside this block. On
    // macOS the button is not created, so refreshUpdateTip, which uses it unchecked, must not be
    // called there.
    m_updateTip = new QPushButton;
    m_updateTip->setObjectName(QStringLiteral("settingsUpdateTip"));
    m_updateTip->setFlat(true);
    // The action is looked up at the click, not when connecting, because the tip can change while
    // the dialog is open.
    connect(
        m_updateTip, &QPushButton::clicked, this, [this] { m_updates.run(m_updates.settingsTip().action); });
    QAbstractButton* updateRow = addRow(rows, tr("检查更新"), "checkUpdateRow", m_updateTip);
    // The row starts a new check, while the tip on it runs its own action when it has one.
    connect(updateRow, &QAbstractButton::clicked, this, [this] { startDetached(m_updates.checkUpdate()); });
    connect(&m_updates, &UpdateViewHelper::refreshed, this, &SettingsDialog::refreshUpdateTip);
    refreshUpdateTip();
#endif

    // Which service, if any, this program may talk to beyond the local network.
    const bool vendorConfigured = desktop.vendor.isConfigured();
    // The row shows just the authority part, without scheme and path; the tooltip has the whole
    // address.
    const QUrl vendorUrl(desktop.config.webApiBaseUrl);
    QLabel* service = valueLabel(vendorConfigured ? vendorUrl.authority() : tr("未配置"));
    service->setObjectName(QStringLiteral("vendorServiceState"));
    QAbstractButton* serviceRow = addRow(rows, tr("服务地址"), "vendorServiceRow", service);
    serviceRow->setToolTip(
        vendorConfigured ? desktop.config.webApiBaseUrl : tr("未配置服务时，本程序只与局域网内的设备通信"));
    // Undoes the hand cursor every SettingsRow sets, since a click here does nothing.
    serviceRow->setCursor(Qt::ArrowCursor);

    auto* autostart = new QCheckBox;
    autostart->setObjectName(QStringLiteral("startWithSession"));
    autostart->setAccessibleName(tr("开机自动启动"));
    // Set before toggled is connected, so showing the stored state does not write it back. The
    // check boxes further down keep the same order.
    autostart->setChecked(desktop.startWithSession.isEnabled());
    connect(autostart, &QCheckBox::toggled, this, [this, autostart](bool on) {
        // Changing the start-up entry can fail; the box is then put back to the state it had.
        if (m_desktop.startWithSession.setEnabled(on))
            return;
        // Without the blocker, setChecked would emit toggled and run this handler again with the
        // opposite value.
        const QSignalBlocker quiet(autostart);
        autostart->setChecked(!on);
        ToastUtils::showShortToast(this, tr("无法修改开机自动启动"));
    });
    // A click on the row toggles the box, and the box reports through toggled, so row and box end
    // in the same handler. The other check box rows work alike.
    connect(addRow(rows, tr("开机自动启动"), "startWithSessionRow", autostart), &QAbstractButton::clicked,
        autostart, &QAbstractButton::toggle);

    // Off: this device stays hidden from others' connect dialogs; it still
    // lists the devices it hears.
    auto* announce = new QCheckBox;
    announce->setObjectName(QStringLiteral("announceNearby"));
    announce->setAccessibleName(tr("允许附近的设备发现本机"));
    announce->setChecked(desktop.nearbyMgr.announceEnabled());
    // Takes effect through the manager at once, without a restart of the dialog or a save step.
    connect(
        announce, &QCheckBox::toggled, this, [this](bool on) { m_desktop.nearbyMgr.setAnnounceEnabled(on); });
    connect(addRow(rows, tr("允许附近的设备发现本机"), "announceNearbyRow", announce),
        &QAbstractButton::clicked, announce, &QAbstractButton::toggle);

    // Off: a peer's newer text waits for "同步更新" on the clipboard page.
    auto* autoSync = new QCheckBox;
    autoSync->setObjectName(QStringLiteral("autoSyncClipboard"));
    autoSync->setAccessibleName(tr("自动同步剪贴板"));
    autoSync->setChecked(desktop.shareClipBoardMgr.autoSyncEnabled());
    connect(autoSync, &QCheckBox::toggled, this,
        [this](bool on) { m_desktop.shareClipBoardMgr.setAutoSyncEnabled(on); });
    connect(addRow(rows, tr("自动同步剪贴板"), "autoSyncClipboardRow", autoSync), &QAbstractButton::clicked,
        autoSync, &QAbstractButton::toggle);

    // Off: every page under /web/ answers 403 with the reason.
    auto* allowBrowsers = new QCheckBox;
    allowBrowsers->setObjectName(QStringLiteral("allowBrowsers"));
    allowBrowsers->setAccessibleName(tr("允许浏览器访问"));
    allowBrowsers->setChecked(desktop.prefs.getBool(SettingsKeys::kAllowBrowsers, true));
    connect(addRow(rows, tr("允许浏览器访问"), "allowBrowsersRow", allowBrowsers), &QAbstractButton::clicked,
        allowBrowsers, &QAbstractButton::toggle);
    QAbstractButton* phoneRow = addRow(rows, tr("用手机打开"), "phonePageRow", nullptr);
    // Sets the starting state; the handler below keeps the row in step afterwards. Both are
    // needed, since toggled does not fire for the value set above.
    phoneRow->setEnabled(allowBrowsers->isChecked());
    connect(allowBrowsers, &QCheckBox::toggled, this, [this, phoneRow](bool on) {
        m_desktop.prefs.setBool(SettingsKeys::kAllowBrowsers, on);
        phoneRow->setEnabled(on);
    });
    connect(phoneRow, &QAbstractButton::clicked, this, [this] {
        const QString page = QLatin1String(WebPage::kPrefix);
        // Port and address are read at the click, so they are those in force now rather than when
        // the settings were opened.
        const quint16 tlsPort = m_desktop.selfNode.tlsPort();
        // An encrypted address needs both a TLS port and a fingerprint to compare. If either is
        // missing, the empty string makes PhonePageDialog leave out that section, fingerprint
        // included. Otherwise the address takes the host from getUrl, drops that URL's own port
        // for tlsPort, and ends in the same page prefix as the plain one.
        const QString secure = tlsPort == 0 || m_desktop.tlsFingerprint.isEmpty()
            ? QString()
            : QStringLiteral("https://%1:%2%3")
                  .arg(QUrl(m_desktop.selfNode.getUrl()).host(), QString::number(tlsPort), page);
        (new PhonePageDialog(this, m_desktop.selfNode.getUrl() + page, secure, m_desktop.tlsFingerprint))
            ->open();
    });

    // Off: transfers an earlier run left unfinished wait in the list,
    // paused, for "继续".
    auto* resume = new QCheckBox;
    resume->setObjectName(QStringLiteral("resumeTransfersAtStart"));
    resume->setAccessibleName(tr("启动时继续未完成的传输"));
    resume->setChecked(desktop.prefs.getBool(SettingsKeys::kResumeTransfersAtStart, true));
    // Only the preference is stored; nothing here touches transfers of the present run.
    connect(resume, &QCheckBox::toggled, this,
        [this](bool on) { m_desktop.prefs.setBool(SettingsKeys::kResumeTransfersAtStart, on); });
    connect(addRow(rows, tr("启动时继续未完成的传输"), "resumeTransfersAtStartRow", resume),
        &QAbstractButton::clicked, resume, &QAbstractButton::toggle);

    connect(addRow(rows, tr("打开官网"), "productRow", nullptr), &QAbstractButton::clicked, this, [this] {
        CommonUtils::openProductUrl(this, m_clipboard, m_desktop.launcher, m_desktop.config.productPageUrl);
    });
    // Unlike the product row, this opens the page without copying its address.
    connect(addRow(rows, tr("隐私政策"), "privacyRow", nullptr), &QAbstractButton::clicked, this,
        [this] { m_desktop.launcher.openUrl(QUrl(m_desktop.config.privacyPageUrl)); });
    // Keeps the rows together at the top when the panel is taller than the list.
    rows->addStretch(1);

    QScrollArea* scroll = PageWidgets::transparentScrollArea(rowsHost);
    PageWidgets::useThinScrollBar(scroll);
    column->addWidget(scroll, 1);

    RoundCornerStyle style;
    style.bgColor = kPanelColour;
    style.borderRadius = Theme::kDialogRadius;
    style.width = kPanelWidth;
    style.padding = QMargins(20, 14, 20, 20);
    setContent(new RoundCornerContainer(inner, style, this));
}

// The row's parent is the widget that carries the layout, so rows must already be installed on
// one. The row is returned for the caller to connect; until then a click on it does nothing.
QAbstractButton* SettingsDialog::addRow(
    QVBoxLayout* rows, const QString& title, const char* objectName, QWidget* trailing)
{
    auto* row = new SettingsRow(title, trailing, rows->parentWidget());
    row->setObjectName(QLatin1String(objectName));
    rows->addWidget(row);
    return row;
}

QRect SettingsDialog::contentGeometry(QSize layerSize) const
{
    const int width = std::min(kPanelWidth, layerSize.width() - 2 * Theme::kDialogMargin);
    // The panel fills the layer's height whatever its content, less 40 above and below: a layer
    // 600 high gives 520, starting at y 40. A layer only 70 high would give -10, which max turns
    // into 0.
    const int height = std::max(0, layerSize.height() - 2 * kPanelMarginV);
    return QRect((layerSize.width() - width) / 2, kPanelMarginV, width, height);
}

void SettingsDialog::escapePressed()
{
    close();
}

void SettingsDialog::paintEvent(QPaintEvent* event)
{
    // The base paints first, so the shadow is drawn over its result and not under it.
    ModalLayer::paintEvent(event);
    QPainter painter(this);
    paintCardShadow(painter, content()->geometry(), Theme::kDialogRadius);
}

QString SettingsDialog::passwordStateText() const
{
    // Tells whether a password is set, without showing it.
    return m_desktop.nodePwdMgr.ownPwd().isEmpty() ? tr("无") : tr("已设置");
}

void SettingsDialog::refreshPassword()
{
    m_passwordState->setText(passwordStateText());
}

void SettingsDialog::refreshUpdateTip()
{
    // Called once while the row is built and then for each refreshed signal, so everything that
    // depends on the tip is set anew here: text, visibility, cursor, click handling and style.
    const UpdateViewHelper::Tip tip = m_updates.settingsTip();
    const bool clickable = tip.action != UpdateViewHelper::Tip::Action::None;
    m_updateTip->setText(tip.text);
    // With no text the button is hidden and the row shows its title alone.
    m_updateTip->setVisible(!tip.text.isEmpty());
    m_updateTip->setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // A plain state lets its clicks through to the row (a new check).
    m_updateTip->setAttribute(Qt::WA_TransparentForMouseEvents, !clickable);
    // A tip with an action looks like a link, blue at 13 pixels; a plain state is grey in the
    // small text size.
    m_updateTip->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; border: none; font-size: %2px; padding: 0; }")
            .arg((clickable ? Theme::kThemeBlue : Theme::kTextSecondary).name())
            .arg(clickable ? 13 : Theme::kSmallTextSize));
}

// Returns the reason for a refusal, or an empty string once the password is stored. The length is
// tested first, so a password that is too long does not reach setPwd. After either refusal nothing
// is sent to the peers and the row keeps its text.
QString SettingsDialog::applyPassword(const QString& password)
{
    if (password.size() > kMaxPasswordLength)
        return tr("密码太长");
    if (!m_desktop.nodePwdMgr.setPwd(password))
        return tr("密码只能包含英文字母、数字和英文符号");
    // The peers learn the new password now, not at the next round.
    startDetached(m_desktop.nodeMgr.sendSyncReq(true));
    // Must follow setPwd, because the text is worked out from the stored password.
    refreshPassword();
    return QString();
}

void SettingsDialog::editPassword()
{
    // The input dialog's callback may run after the settings are gone, so it holds a QPointer
    // instead of this.
    QPointer<SettingsDialog> self(this);
    TextInputDialogOptions options;
    options.title = tr("设置访问密码");
    options.initText = m_desktop.nodePwdMgr.ownPwd();
    options.masked = true;
    // An empty entry has to be possible: it stands for no password, which the row shows as "无".
    options.canInputEmpty = true;
    DialogViewHelper::showCommonTextInputDialog(
        this,
        [self](const QString& text) {
            // With the settings gone there is nothing to apply, so the text is dropped and the
            // input counts as done.
            if (!self)
                return true;
            const QString refusal = self->applyPassword(text);
            if (refusal.isEmpty())
                return true;
            // The refusal is shown over the settings, and false tells the input dialog that the
            // text was not accepted.
            ToastUtils::showSnackBar(self, refusal);
            return false;
        },
        tr("请输入密码,长度不超过30个字符"), options);
}

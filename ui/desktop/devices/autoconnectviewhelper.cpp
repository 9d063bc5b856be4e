/*
 * A button that mirrors the manager's auto-connect state. A press goes to the manager, and its
 * change signal comes back to refresh(), which redraws the button from autoConnecting(). No
 * running flag is kept here, so several buttons on one manager agree.
 */
#include "ui/desktop/devices/autoconnectviewhelper.h"

#include "peers/autoconnectmgr.h"
#include "ui/desktop/kit/theme.h"
#include "ui/desktop/kit/toastutils.h"

AutoConnectViewHelper::AutoConnectViewHelper(AutoConnectMgr& mgr, QWidget* parent)
    : QPushButton(parent)
    , m_mgr(mgr)
{
    setObjectName(QStringLiteral("autoConnect"));
    setFlat(true);
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QPushButton::clicked, this, [this] {
        // A press must answer: without a service there is nobody to ask.
        if (!m_mgr.hasService())
            ToastUtils::showToast(this, tr("未配置服务，可在设置中填写服务地址"));
        else
            m_mgr.startAutoConnect();
    });
    connect(&m_mgr, &AutoConnectMgr::autoConnectingChanged, this, &AutoConnectViewHelper::refresh);
    refresh();
    // Comes after the signal is connected and the first refresh, so the button follows a run
    // started here from its beginning.
    if (m_mgr.takeFirstShowing())
        m_mgr.startAutoConnect();
}

void AutoConnectViewHelper::refresh()
{
    const bool running = m_mgr.autoConnecting();
    setText(running ? tr("尝试自动添加中...") : tr("尝试自动添加设备"));
    setAccessibleName(text());
    setToolTip(running ? QString() : tr("在注册服务中查找记住的设备的新地址并连接它们"));
    // A plain grey text while running: nothing to press.
    setEnabled(!running);
    setCursor(running ? Qt::ArrowCursor : Qt::PointingHandCursor);
    // The first arg() fills %1 with the colour, the second fills %2 with the font size in pixels.
    setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; font-size: %2px; padding: 0 4px; }"
                                 "QPushButton:hover { text-decoration: underline; }")
                      .arg((running ? Theme::kTextSecondary : Theme::kThemeBlue).name())
                      .arg(Theme::kSmallTextSize));
}

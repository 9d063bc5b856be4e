#pragma once

#include <QPushButton>

class AutoConnectMgr;

// The device list's auto-connect control: "尝试自动添加设备" starts a run,
// and while one runs it reads "尝试自动添加中..." in grey. The first control
// shown in the process starts a run by itself.
class AutoConnectViewHelper : public QPushButton
{
    Q_OBJECT

public:
    AutoConnectViewHelper(AutoConnectMgr& mgr, QWidget* parent = nullptr);

private:
    void refresh();

    AutoConnectMgr& m_mgr;
};

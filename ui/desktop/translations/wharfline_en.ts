<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>AlertDialog</name>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>否</source>
        <translation>No</translation>
    </message>
    <message>
        <source>是</source>
        <translation>Yes</translation>
    </message>
</context>
<context>
    <name>ClipBoardUtils</name>
    <message>
        <source>已复制到剪切板</source>
        <translation>Copied to the clipboard</translation>
    </message>
</context>
<context>
    <name>CommonUtils</name>
    <message>
        <source>已复制,可在浏览器打开</source>
        <translation>Copied; you can open it in a browser</translation>
    </message>
</context>
<context>
    <name>DesktopTray</name>
    <message>
        <source>显示</source>
        <translation>Show</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Quit</translation>
    </message>
</context>
<context>
    <name>LoadingOverlay</name>
    <message>
        <source>加载中</source>
        <translation>Loading</translation>
    </message>
</context>
<context>
    <name>MainNodeListController</name>
    <message>
        <source>%1（离线）</source>
        <translation>%1 (offline)</translation>
    </message>
    <message>
        <source>离线</source>
        <translation>offline</translation>
    </message>
</context>
<context>
    <name>ShareContentViewHelper</name>
    <message>
        <source>已粘贴</source>
        <translation>Pasted</translation>
    </message>
</context>
<context>
    <name>TextInputDialog</name>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>输入不能为空</source>
        <translation>Input must not be empty</translation>
    </message>
</context>
<context>
    <name>WinMainPage</name>
    <message>
        <source>设备列表</source>
        <translation>Devices</translation>
    </message>
    <message>
        <source>共享剪贴板</source>
        <translation>Shared clipboard</translation>
    </message>
    <message>
        <source>快捷粘贴</source>
        <translation>Quick paste</translation>
    </message>
    <message>
        <source>把系统剪贴板的文字放到共享剪贴板的最前面</source>
        <translation>Put the system clipboard&apos;s text at the top of the shared clipboard</translation>
    </message>
    <message>
        <source>添加设备</source>
        <translation>Add a device</translation>
    </message>
    <message>
        <source>我的设备</source>
        <translation>My device</translation>
    </message>
    <message>
        <source>地址：%1</source>
        <translation>Address: %1</translation>
    </message>
    <message>
        <source>连接码：%1</source>
        <translation>Connection code: %1</translation>
    </message>
    <message>
        <source>请连接网络</source>
        <translation>Please connect to a network</translation>
    </message>
    <message>
        <source>即将推出</source>
        <translation>Coming soon</translation>
    </message>
    <message>
        <source>共享剪贴板</source>
        <comment>navigation row</comment>
        <translation>Clipboard</translation>
    </message>
</context>
<context>
    <name>WindowCaptionWidget</name>
    <message>
        <source>传输列表</source>
        <translation>Transfers</translation>
    </message>
    <message>
        <source>意见反馈</source>
        <translation>Feedback</translation>
    </message>
    <message>
        <source>打开官网</source>
        <translation>Open the website</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>最小化</source>
        <translation>Minimise</translation>
    </message>
    <message>
        <source>最大化</source>
        <translation>Maximise</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>还原</source>
        <translation>Restore</translation>
    </message>
</context>
</TS>

<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>AddDeviceViewHelper</name>
    <message>
        <source>连接设备</source>
        <translation>Connect a device</translation>
    </message>
    <message>
        <source>不能连接自己</source>
        <translation>You cannot connect to this device itself</translation>
    </message>
    <message>
        <source>请输入连接码或设备地址</source>
        <translation>Connection code or device address</translation>
    </message>
    <message>
        <source>输入连接密码</source>
        <translation>Enter the connection password</translation>
    </message>
    <message>
        <source>密码太长</source>
        <translation>The password is too long</translation>
    </message>
    <message>
        <source>请输入连接密码,长度不超过30个字符</source>
        <translation>Enter the connection password, at most 30 characters</translation>
    </message>
    <message>
        <source>连接成功</source>
        <translation>Connected</translation>
    </message>
    <message>
        <source>, (请确保连接的是同一网络)</source>
        <translation> (make sure both devices are on the same network)</translation>
    </message>
    <message>
        <source>密码错误</source>
        <translation>Wrong password</translation>
    </message>
    <message>
        <source>无法连接到 %1</source>
        <translation>Cannot reach %1</translation>
    </message>
</context>
<context>
    <name>AddSaveDirDialog</name>
    <message>
        <source>添加存储空间</source>
        <translation>Add a storage space</translation>
    </message>
    <message>
        <source>输入本地文件夹的路径</source>
        <translation>Path of a local folder</translation>
    </message>
    <message>
        <source>输入目录别名(不超过20个字)</source>
        <translation>Name for it (at most 20 characters)</translation>
    </message>
    <message>
        <source>选择…</source>
        <translation>Choose…</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>目录不能为空</source>
        <translation>The folder must not be empty</translation>
    </message>
    <message>
        <source>目录别名不能为空</source>
        <translation>The name must not be empty</translation>
    </message>
    <message>
        <source>目录别名不能超过20个字</source>
        <translation>The name must not exceed 20 characters</translation>
    </message>
    <message>
        <source>目录不存在，请输入有效目录</source>
        <translation>The folder does not exist; enter a valid folder</translation>
    </message>
</context>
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
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>AutoConnectViewHelper</name>
    <message>
        <source>未配置服务，可在设置中填写服务地址</source>
        <translation>No service configured; a service address can be set in Settings</translation>
    </message>
    <message>
        <source>尝试自动添加中...</source>
        <translation>Auto-connecting…</translation>
    </message>
    <message>
        <source>尝试自动添加设备</source>
        <translation>Auto-connect</translation>
    </message>
    <message>
        <source>在注册服务中查找记住的设备的新地址并连接它们</source>
        <translation>Look up the new addresses of remembered devices in the registry and connect them</translation>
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
    <name>ConflictDialog</name>
    <message>
        <source>文件已存在</source>
        <translation>File already exists</translation>
    </message>
    <message>
        <source>目标文件夹中已有名为“%1”的文件。</source>
        <translation>The destination folder already has a file named “%1”.</translation>
    </message>
    <message>
        <source>对其余文件执行相同操作</source>
        <translation>Do the same for the remaining files</translation>
    </message>
    <message>
        <source>跳过</source>
        <translation>Skip</translation>
    </message>
    <message>
        <source>替换</source>
        <translation>Replace</translation>
    </message>
    <message>
        <source>保留两者</source>
        <translation>Keep both</translation>
    </message>
</context>
<context>
    <name>DPFileExploreController</name>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>暂时不支持文件夹的粘贴</source>
        <translation>Pasting folders is not supported yet</translation>
    </message>
    <message>
        <source>目前暂时不支持复制文件夹</source>
        <translation>Copying folders is not supported yet</translation>
    </message>
    <message>
        <source>删除 “%1”?</source>
        <translation>Delete “%1”?</translation>
    </message>
    <message>
        <source>删除 “%1” 等 %2 项?</source>
        <translation>Delete %2 items, “%1” among them?</translation>
    </message>
</context>
<context>
    <name>DesktopExplorerHost</name>
    <message>
        <source>粘贴</source>
        <translation>Paste</translation>
    </message>
</context>
<context>
    <name>DesktopExplorerView</name>
    <message>
        <source>点击右上角添加文件 也可以用拖拽粘贴的方式来添加文件</source>
        <translation>Add files with the button at the top right, or drag or paste them here</translation>
    </message>
    <message>
        <source>重试</source>
        <translation>Retry</translation>
    </message>
    <message>
        <source>设备已离线</source>
        <translation>The device is offline</translation>
    </message>
</context>
<context>
    <name>DesktopFileExploreController</name>
    <message>
        <source>重命名</source>
        <translation>Rename</translation>
    </message>
    <message>
        <source>开始下载</source>
        <translation>Download started</translation>
    </message>
    <message>
        <source>下载</source>
        <translation>Download</translation>
    </message>
    <message>
        <source>开始上传，可在传输列表中查看</source>
        <translation>Upload started; see the transfer list</translation>
    </message>
    <message>
        <source>下载失败</source>
        <translation>Download failed</translation>
    </message>
</context>
<context>
    <name>DesktopLocalFileExploreController</name>
    <message>
        <source>文件浏览器</source>
        <translation>File Explorer</translation>
    </message>
    <message>
        <source>文件管理器</source>
        <translation>the file manager</translation>
    </message>
    <message>
        <source>重命名</source>
        <translation>Rename</translation>
    </message>
    <message>
        <source>复制</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>另存为</source>
        <translation>Save as…</translation>
    </message>
    <message>
        <source>已复制</source>
        <translation>Copied</translation>
    </message>
    <message>
        <source>用%1打开</source>
        <translation>Open with %1</translation>
    </message>
</context>
<context>
    <name>DesktopShell</name>
    <message>
        <source>Wharfline 仍在后台运行</source>
        <translation>Wharfline is still running</translation>
    </message>
    <message>
        <source>其它设备仍可访问本机。从托盘图标可以重新打开窗口或退出。</source>
        <translation>Other devices can still reach this one. Open the window again or quit from the tray icon.</translation>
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
    <message>
        <source>传输列表</source>
        <translation>Transfers</translation>
    </message>
    <message>
        <source>打开下载文件夹</source>
        <translation>Open download folder</translation>
    </message>
</context>
<context>
    <name>DeviceRowMenu</name>
    <message>
        <source>重命名</source>
        <translation>Rename</translation>
    </message>
    <message>
        <source>忘记此设备</source>
        <translation>Forget device</translation>
    </message>
    <message>
        <source>复制地址</source>
        <translation>Copy address</translation>
    </message>
    <message>
        <source>留空则显示“%1”</source>
        <translation>Leave empty to show “%1”</translation>
    </message>
    <message>
        <source>接受新身份</source>
        <translation>Accept new identity</translation>
    </message>
    <message>
        <source>“%1”的身份已变化。
原指纹：%2
新指纹：%3
只在确认对方换了证书（例如重装过）时接受。</source>
        <translation>The identity of “%1” has changed.
Old fingerprint: %2
New fingerprint: %3
Accept it only if you know the device got a new certificate (for example after a reinstall).</translation>
    </message>
</context>
<context>
    <name>ExplorerGridView</name>
    <message>
        <source>文件列表</source>
        <translation>File list</translation>
    </message>
</context>
<context>
    <name>FeedBackDialog</name>
    <message>
        <source>用户反馈</source>
        <translation>Feedback</translation>
    </message>
    <message>
        <source>输入反馈内容(必填)</source>
        <translation>Your feedback (required)</translation>
    </message>
    <message>
        <source>反馈内容</source>
        <translation>Feedback</translation>
    </message>
    <message>
        <source>输入邮箱地址(选填)</source>
        <translation>Your e-mail address (optional)</translation>
    </message>
    <message>
        <source>邮箱地址</source>
        <translation>E-mail address</translation>
    </message>
    <message>
        <source>未配置反馈服务，无法提交</source>
        <translation>No feedback service is configured, so nothing can be sent</translation>
    </message>
    <message>
        <source>提交</source>
        <translation>Submit</translation>
    </message>
    <message>
        <source>请填写反馈内容</source>
        <translation>Please write your feedback</translation>
    </message>
    <message>
        <source>提交成功</source>
        <translation>Sent, thank you</translation>
    </message>
    <message>
        <source>提交失败</source>
        <translation>Could not send the feedback</translation>
    </message>
</context>
<context>
    <name>FetchProgressDialog</name>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>FetchProgressSession</name>
    <message>
        <source>正在传输第%1/%2个文件</source>
        <translation>Transferring file %1/%2</translation>
    </message>
</context>
<context>
    <name>FileExploreController</name>
    <message>
        <source>文件列表获取失败</source>
        <translation>Could not get the file list</translation>
    </message>
    <message>
        <source>名称要少于50个字</source>
        <translation>The name must be under 50 characters</translation>
    </message>
    <message>
        <source>不能包含特殊字符或换行符</source>
        <translation>No special characters or line breaks</translation>
    </message>
    <message>
        <source>名称已存在</source>
        <translation>The name already exists</translation>
    </message>
    <message>
        <source>请输入文件夹名,名称要少于50个字,不能包含特殊字符</source>
        <translation>Folder name, under 50 characters, no special characters</translation>
    </message>
    <message>
        <source>创建文件夹失败</source>
        <translation>Could not create the folder</translation>
    </message>
    <message>
        <source>重命名失败</source>
        <translation>Could not rename</translation>
    </message>
    <message>
        <source>删除失败</source>
        <translation>Could not delete</translation>
    </message>
    <message>
        <source>无效路径</source>
        <translation>invalid path</translation>
    </message>
    <message>
        <source>当前目录不存在</source>
        <translation>the folder does not exist</translation>
    </message>
    <message>
        <source>无效目录</source>
        <translation>invalid folder</translation>
    </message>
    <message>
        <source>非目录</source>
        <translation>not a folder</translation>
    </message>
    <message>
        <source>非文件</source>
        <translation>not a file</translation>
    </message>
    <message>
        <source>目录不存在</source>
        <translation>the folder does not exist</translation>
    </message>
    <message>
        <source>内部错误</source>
        <translation>internal error</translation>
    </message>
    <message>
        <source>参数错误</source>
        <translation>invalid request</translation>
    </message>
    <message>
        <source>密码错误</source>
        <translation>wrong password</translation>
    </message>
    <message>
        <source>发送失败</source>
        <translation>sending failed</translation>
    </message>
    <message>
        <source>连接超时</source>
        <translation>the connection timed out</translation>
    </message>
    <message>
        <source>发送请求超时</source>
        <translation>sending the request timed out</translation>
    </message>
    <message>
        <source>请求返回超时</source>
        <translation>no answer in time</translation>
    </message>
    <message>
        <source>服务器访问异常</source>
        <translation>the device answered with an error</translation>
    </message>
    <message>
        <source>未知错误</source>
        <translation>unknown error</translation>
    </message>
    <message>
        <source>设备已离线</source>
        <translation>The device is offline</translation>
    </message>
    <message>
        <source>请输入文件名,名称要少于50个字,不能包含特殊字符</source>
        <translation>File name, under 50 characters, no special characters</translation>
    </message>
    <message>
        <source>创建文件夹失败：%1</source>
        <translation>Could not create the folder: %1</translation>
    </message>
    <message>
        <source>重命名失败：%1</source>
        <translation>Could not rename: %1</translation>
    </message>
    <message>
        <source>删除失败：%1</source>
        <translation>Could not delete: %1</translation>
    </message>
    <message>
        <source>新建文件夹</source>
        <translation>New folder</translation>
    </message>
    <message>
        <source>重命名</source>
        <translation>Rename</translation>
    </message>
</context>
<context>
    <name>HttpFileExplorer</name>
    <message>
        <source>对方版本不支持重命名文件</source>
        <translation>the other device’s version cannot rename files</translation>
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
    <name>MainMinePage</name>
    <message>
        <source>设备名:    </source>
        <translation>Device name:    </translation>
    </message>
    <message>
        <source>修改设备名</source>
        <translation>Rename the device</translation>
    </message>
    <message>
        <source>当前存储空间:</source>
        <translation>Storage space:</translation>
    </message>
    <message>
        <source>打开存储空间对应的文件夹</source>
        <translation>Open the folder of this storage space</translation>
    </message>
    <message>
        <source>存储空间</source>
        <translation>Storage spaces</translation>
    </message>
    <message>
        <source>添加存储空间</source>
        <translation>Add a storage space</translation>
    </message>
    <message>
        <source>删除当前存储空间</source>
        <translation>Remove this storage space</translation>
    </message>
    <message>
        <source>修改名称</source>
        <translation>Rename</translation>
    </message>
    <message>
        <source>新建文件夹</source>
        <translation>New folder</translation>
    </message>
    <message>
        <source>添加文件</source>
        <translation>Add files</translation>
    </message>
    <message>
        <source>刷新</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>未设置</source>
        <translation>Not set</translation>
    </message>
    <message>
        <source>最长不超过20个字</source>
        <translation>At most 20 characters</translation>
    </message>
    <message>
        <source>默认目录不能删除</source>
        <translation>The default folder cannot be removed</translation>
    </message>
    <message>
        <source>此为默认目录</source>
        <translation>This is the default folder</translation>
    </message>
    <message>
        <source>不能超过20个字</source>
        <translation>Must not exceed 20 characters</translation>
    </message>
    <message>
        <source>名称不能超过20个字</source>
        <translation>The name must not exceed 20 characters</translation>
    </message>
</context>
<context>
    <name>MainNodeListController</name>
    <message>
        <source>%1
地址：%2</source>
        <translation>%1
Address: %2</translation>
    </message>
    <message>
        <source>%1（离线）</source>
        <translation>%1 (offline)</translation>
    </message>
    <message>
        <source>离线</source>
        <translation>offline</translation>
    </message>
    <message>
        <source>经由 %1 发现</source>
        <translation>Found via %1</translation>
    </message>
    <message>
        <source>未加密</source>
        <translation>Not encrypted</translation>
    </message>
    <message>
        <source>身份已变化</source>
        <translation>Identity changed</translation>
    </message>
    <message>
        <source>身份验证失败</source>
        <translation>Identity check failed</translation>
    </message>
    <message>
        <source>%1
身份已变化
原指纹：%2
新指纹：%3</source>
        <translation>%1
Identity changed
Old fingerprint: %2
New fingerprint: %3</translation>
    </message>
</context>
<context>
    <name>MineAddressArea</name>
    <message>
        <source>切换</source>
        <translation>Switch</translation>
    </message>
    <message>
        <source>设备地址:</source>
        <translation>Device address:</translation>
    </message>
    <message>
        <source>复制</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>连接码:</source>
        <translation>Connection code:</translation>
    </message>
    <message>
        <source>二维码</source>
        <translation>QR code</translation>
    </message>
    <message>
        <source>此设备地址存在多个,如果其它设备连接不上，请尝试点击上面的切换</source>
        <translation>This device has several addresses; if other devices cannot connect, try Switch above</translation>
    </message>
    <message>
        <source>不再提示</source>
        <translation>Don&apos;t show again</translation>
    </message>
    <message>
        <source>请连接网络</source>
        <translation>Please connect to a network</translation>
    </message>
</context>
<context>
    <name>NearbyDeviceList</name>
    <message>
        <source>附近的设备</source>
        <translation>Nearby devices</translation>
    </message>
    <message>
        <source>附近暂未发现其他设备</source>
        <translation>No other devices found nearby yet</translation>
    </message>
    <message>
        <source>%1    %2    未验证</source>
        <comment>nearby device row: name, address; another address announced this device first</comment>
        <translation>%1    %2    unverified</translation>
    </message>
    <message>
        <source>另一个地址先以这台设备的身份出现，无法确认这个地址属于它</source>
        <translation>Another address announced itself as this device first; this address cannot be confirmed to belong to it</translation>
    </message>
</context>
<context>
    <name>NodeItemPage</name>
    <message>
        <source>存储空间</source>
        <translation>Storage spaces</translation>
    </message>
    <message>
        <source>新建文件夹</source>
        <translation>New folder</translation>
    </message>
    <message>
        <source>上传文件</source>
        <translation>Upload files</translation>
    </message>
    <message>
        <source>刷新</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>此设备无法接收文件</source>
        <translation>This device cannot receive files</translation>
    </message>
</context>
<context>
    <name>PageWidgets</name>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>PhonePageDialog</name>
    <message>
        <source>用手机打开</source>
        <translation>Open on a phone</translation>
    </message>
    <message>
        <source>在同一网络的手机上扫描二维码，或在浏览器中打开下面的地址，无需安装应用。</source>
        <translation>Scan the code with a phone on the same network, or open this address in any browser. Nothing needs to be installed.</translation>
    </message>
    <message>
        <source>网页地址的二维码</source>
        <translation>QR code of the page&apos;s address</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>加密访问请打开下面的地址。浏览器会提示本机的证书不受信任，请核对证书指纹与此处一致后再继续：</source>
        <translation>For an encrypted connection, open the address below. The browser will warn that this computer&apos;s certificate is not trusted: go on only if its fingerprint matches the one shown here:</translation>
    </message>
    <message>
        <source>证书指纹 (SHA-256)</source>
        <translation>Certificate fingerprint (SHA-256)</translation>
    </message>
</context>
<context>
    <name>QuaymoverListViewHelper</name>
    <message>
        <source>传输列表(%1)</source>
        <translation>Transfers (%1)</translation>
    </message>
</context>
<context>
    <name>ReceivedFileNotifier</name>
    <message>
        <source>收到文件</source>
        <translation>File received</translation>
    </message>
    <message numerus="yes">
        <source>收到 %n 个文件</source>
        <translation>
            <numerusform>Received %n file</numerusform>
            <numerusform>Received %n files</numerusform>
        </translation>
    </message>
    <message>
        <source>下载完成</source>
        <translation>Download finished</translation>
    </message>
    <message numerus="yes">
        <source>%n 个文件下载完成</source>
        <translation>
            <numerusform>%n download finished</numerusform>
            <numerusform>%n downloads finished</numerusform>
        </translation>
    </message>
    <message>
        <source>打开</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>打开文件夹</source>
        <translation>Show in folder</translation>
    </message>
</context>
<context>
    <name>ServerAddressDialog</name>
    <message>
        <source>切换设备地址</source>
        <translation>Switch device address</translation>
    </message>
    <message>
        <source>(如何有文件正在传输请勿切换)</source>
        <translation>(do not switch while files are being transferred)</translation>
    </message>
</context>
<context>
    <name>SettingsDialog</name>
    <message>
        <source>设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>设置访问密码</source>
        <translation>Access password</translation>
    </message>
    <message>
        <source>版本号</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>检查更新</source>
        <translation>Check for updates</translation>
    </message>
    <message>
        <source>打开官网</source>
        <translation>Open the website</translation>
    </message>
    <message>
        <source>隐私政策</source>
        <translation>Privacy policy</translation>
    </message>
    <message>
        <source>无</source>
        <translation>None</translation>
    </message>
    <message>
        <source>已设置</source>
        <translation>Set</translation>
    </message>
    <message>
        <source>密码太长</source>
        <translation>The password is too long</translation>
    </message>
    <message>
        <source>密码只能包含英文字母、数字和英文符号</source>
        <translation>The password may only contain English letters, digits and ASCII symbols</translation>
    </message>
    <message>
        <source>请输入密码,长度不超过30个字符</source>
        <translation>Enter a password of at most 30 characters</translation>
    </message>
    <message>
        <source>开机自动启动</source>
        <translation>Start with the session</translation>
    </message>
    <message>
        <source>允许附近的设备发现本机</source>
        <translation>Let nearby devices find this one</translation>
    </message>
    <message>
        <source>允许浏览器访问</source>
        <translation>Allow browsers</translation>
    </message>
    <message>
        <source>用手机打开</source>
        <translation>Open on a phone</translation>
    </message>
    <message>
        <source>无法修改开机自动启动</source>
        <translation>Could not change starting with the session</translation>
    </message>
    <message>
        <source>未配置</source>
        <translation>Not configured</translation>
    </message>
    <message>
        <source>服务地址</source>
        <translation>Service</translation>
    </message>
    <message>
        <source>未配置服务时，本程序只与局域网内的设备通信</source>
        <translation>Without a configured service this program talks only to devices on the local network</translation>
    </message>
    <message>
        <source>自动同步剪贴板</source>
        <translation>Sync the clipboard automatically</translation>
    </message>
    <message>
        <source>启动时继续未完成的传输</source>
        <translation>Resume unfinished transfers at start</translation>
    </message>
</context>
<context>
    <name>ShareContentPage</name>
    <message>
        <source>已是最新</source>
        <translation>Already up to date</translation>
    </message>
    <message>
        <source>共享剪贴板</source>
        <translation>Shared clipboard</translation>
    </message>
    <message>
        <source>在这里粘贴或输入要共享的文字</source>
        <translation>Paste or type the text to share here</translation>
    </message>
    <message>
        <source>使用提示 : 粘贴或编辑完后，在其它设备点击&quot;同步更新&quot;就可以了</source>
        <translation>Tip: after pasting or editing, press &quot;Sync&quot; on the other device</translation>
    </message>
    <message>
        <source>复制</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>清空</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>同步更新</source>
        <translation>Sync</translation>
    </message>
    <message>
        <source>取其它设备上最新的共享文字</source>
        <translation>Take the newest shared text of the other devices</translation>
    </message>
    <message>
        <source>是否清空？</source>
        <translation>Clear it?</translation>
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
    <name>SpaceName</name>
    <message>
        <source>默认存储空间</source>
        <translation>Default storage space</translation>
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
    <message>
        <source>隐藏密码</source>
        <translation>Hide password</translation>
    </message>
    <message>
        <source>显示密码</source>
        <translation>Show password</translation>
    </message>
</context>
<context>
    <name>TransferListModel</name>
    <message>
        <source>打开</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>另存为</source>
        <translation>Save as…</translation>
    </message>
    <message>
        <source>复制到剪切板</source>
        <translation>Copy to clipboard</translation>
    </message>
    <message>
        <source>打开目录</source>
        <translation>Show in folder</translation>
    </message>
    <message>
        <source>删除文件</source>
        <translation>Delete file</translation>
    </message>
    <message>
        <source>%1/s</source>
        <translation>%1/s</translation>
    </message>
    <message>
        <source>不到 1 秒</source>
        <translation>under 1 s</translation>
    </message>
    <message>
        <source>%1 秒</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>%1 分 %2 秒</source>
        <translation>%1 min %2 s</translation>
    </message>
    <message>
        <source>%1 小时 %2 分</source>
        <translation>%1 h %2 min</translation>
    </message>
    <message>
        <source>等待下载...</source>
        <translation>Waiting to download...</translation>
    </message>
    <message>
        <source>剩余 %1</source>
        <translation>%1 left</translation>
    </message>
    <message>
        <source>用时 %1</source>
        <translation>took %1</translation>
    </message>
    <message>
        <source>下载失败</source>
        <translation>Download failed</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>重试</source>
        <translation>Retry</translation>
    </message>
    <message>
        <source>等待上传...</source>
        <translation>Waiting to upload...</translation>
    </message>
    <message>
        <source>%1/%2 个文件</source>
        <translation>%1/%2 files</translation>
    </message>
    <message>
        <source>正在读取文件夹...</source>
        <translation>Reading the folder...</translation>
    </message>
    <message numerus="yes">
        <source>%n 个文件</source>
        <translation>
            <numerusform>%n file</numerusform>
            <numerusform>%n files</numerusform>
        </translation>
    </message>
    <message>
        <source>上传失败</source>
        <translation>Upload failed</translation>
    </message>
    <message>
        <source>对方已离线</source>
        <translation>The peer is offline</translation>
    </message>
    <message>
        <source>对方无响应</source>
        <translation>The peer is not responding</translation>
    </message>
    <message>
        <source>磁盘空间不足</source>
        <translation>Not enough disk space</translation>
    </message>
    <message>
        <source>对方拒绝了请求</source>
        <translation>The peer refused</translation>
    </message>
    <message>
        <source>对方拒绝：%1</source>
        <translation>Refused by the peer: %1</translation>
    </message>
    <message>
        <source>文件在对方已更改</source>
        <translation>The file changed on the peer</translation>
    </message>
    <message>
        <source>无法读写本地文件</source>
        <translation>Cannot read or write the local file</translation>
    </message>
    <message>
        <source>从列表中移除</source>
        <translation>Remove from the list</translation>
    </message>
    <message>
        <source>已取消</source>
        <translation>Cancelled</translation>
    </message>
    <message>
        <source>已暂停</source>
        <translation>Paused</translation>
    </message>
    <message>
        <source>继续</source>
        <translation>Resume</translation>
    </message>
    <message>
        <source>对方的文件已更改，已从头开始</source>
        <translation>The file changed on the peer; started over</translation>
    </message>
</context>
<context>
    <name>TransferListPage</name>
    <message>
        <source>传输列表</source>
        <translation>Transfers</translation>
    </message>
    <message>
        <source>空空如也</source>
        <translation>Nothing here</translation>
    </message>
    <message>
        <source>已复制</source>
        <translation>Copied</translation>
    </message>
    <message>
        <source>确定删除吗？</source>
        <translation>Delete it?</translation>
    </message>
    <message>
        <source>清除已完成</source>
        <translation>Clear finished</translation>
    </message>
</context>
<context>
    <name>TransferNodeWrap</name>
    <message>
        <source>windows端</source>
        <translation>Windows device</translation>
    </message>
    <message>
        <source>安卓端</source>
        <translation>Android device</translation>
    </message>
    <message>
        <source>Mac端</source>
        <translation>Mac</translation>
    </message>
    <message>
        <source>Iphone端</source>
        <translation>iPhone</translation>
    </message>
    <message>
        <source>Linux端</source>
        <translation>Linux device</translation>
    </message>
    <message>
        <source>未知设备</source>
        <translation>Unknown device</translation>
    </message>
</context>
<context>
    <name>UpdateViewHelper</name>
    <message>
        <source>未配置服务</source>
        <translation>No service configured</translation>
    </message>
    <message>
        <source>下载更新中...</source>
        <translation>Downloading the update...</translation>
    </message>
    <message>
        <source>点击安装更新</source>
        <translation>Click to install the update</translation>
    </message>
    <message>
        <source>安装包校验失败</source>
        <translation>The package failed its check</translation>
    </message>
    <message>
        <source>下载更新失败</source>
        <translation>Downloading the update failed</translation>
    </message>
    <message>
        <source>有新版本</source>
        <translation>New version available</translation>
    </message>
    <message>
        <source>检查更新中...</source>
        <translation>Checking for updates...</translation>
    </message>
    <message>
        <source>点击开始更新版本</source>
        <translation>Click to start the update</translation>
    </message>
    <message>
        <source>已是最新版本</source>
        <translation>Already the latest version</translation>
    </message>
    <message>
        <source>检查失败</source>
        <translation>Check failed</translation>
    </message>
</context>
<context>
    <name>UploadProgressDialog</name>
    <message>
        <source>添加文件中...</source>
        <translation>Adding files…</translation>
    </message>
    <message>
        <source>完成</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>在后台进行</source>
        <translation>Continue in background</translation>
    </message>
    <message>
        <source>上传在后台继续，可在传输列表中查看</source>
        <translation>Uploads continue in the background; see the transfer list</translation>
    </message>
</context>
<context>
    <name>UploadProgressSession</name>
    <message>
        <source>已添加</source>
        <translation>Added</translation>
    </message>
    <message>
        <source>添加失败</source>
        <translation>Failed</translation>
    </message>
    <message>
        <source>等待添加中</source>
        <translation>Waiting</translation>
    </message>
    <message>
        <source>已取消</source>
        <translation>Cancelled</translation>
    </message>
</context>
<context>
    <name>UploadTargetDialog</name>
    <message>
        <source>发送到设备</source>
        <translation>Send to a device</translation>
    </message>
    <message numerus="yes">
        <source>选择接收这 %n 个文件的设备</source>
        <translation>
            <numerusform>Choose the device that receives this file</numerusform>
            <numerusform>Choose the device that receives these %n files</numerusform>
        </translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>WinMainPage</name>
    <message>
        <source>设备列表</source>
        <translation>Devices</translation>
    </message>
    <message>
        <source>快捷粘贴</source>
        <translation>Paste</translation>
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
        <source>共享剪贴板</source>
        <comment>navigation row</comment>
        <translation>Clipboard</translation>
    </message>
    <message>
        <source>没有可以接收文件的在线设备</source>
        <translation>No online device can receive files</translation>
    </message>
    <message>
        <source>用系统剪贴板的文字替换共享剪贴板的内容</source>
        <translation>Replace the shared clipboard with the system clipboard&apos;s text</translation>
    </message>
</context>
<context>
    <name>WindowCaptionWidget</name>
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

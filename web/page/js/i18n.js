// The page's texts: Chinese, or English where the browser's language is not
// Chinese. Placeholders are {0}, {1}, … so whole sentences stay together.
const texts = {
  zh: {
    loading: '正在连接…', sections: '页面', files: '文件', clipboard: '共享剪贴板', spaces: '存储空间',
    path: '路径', signinTitle: '输入连接密码', signinHint: '这台设备设置了连接密码。密码只在本页使用，不会发送出去。',
    password: '密码', signin: '连接', wrongPassword: '密码错误', passwordAscii: '密码只能包含英文字母、数字和英文符号',
    filter: '筛选当前文件夹', sortBy: '排序', sortName: '名称', sortDate: '修改时间', sortSize: '大小',
    descending: '倒序', upload: '上传', uploadFolder: '上传文件夹', newFolder: '新建文件夹', download: '下载', rename: '重命名', delete: '删除',
    name: '名称', date: '修改时间', size: '大小', fileList: '文件列表', dropHere: '松开即可上传到此文件夹',
    uploads: '上传', sharedText: '共享剪贴板', currentText: '当前共享文本', copy: '复制', refresh: '刷新',
    newText: '新的共享文本', setText: '设为共享文本', cancel: '取消', ok: '确定', copied: '已复制',
    copySelected: '已选中文本，请按 Ctrl+C 复制', textSet: '已设为共享文本', emptyFolder: '此文件夹是空的',
    noMatch: '没有名称匹配的项', itemCount: '{0} 项', selectedCount: '已选 {0} 项', noSpaces: '这台设备没有共享存储空间',
    newFolderTitle: '新建文件夹', renameTitle: '重命名', folderHint: '请输入文件夹名,名称要少于50个字,不能包含特殊字符',
    fileHint: '请输入文件名,名称要少于50个字,不能包含特殊字符', nameTooLong: '名称要少于50个字',
    nameSpecial: '不能包含特殊字符或换行符', nameExists: '名称已存在', nameEmpty: '名称不能为空',
    deleteTitle: '删除', deleteOne: '确定删除“{0}”吗？删除后无法恢复。',
    deleteMany: '确定删除以下 {0} 项吗？删除后无法恢复。\n{1}', deleteMore: '…以及另外 {0} 项',
    failed: '操作失败：{0}', networkError: '无法连接到这台设备', waiting: '等待中', uploading: '{0} / {1} · {2}/s',
    uploaded: '已上传为“{0}”', cancelled: '已取消', cancelUpload: '取消上传“{0}”', removeUpload: '移除“{0}”',
    uploadFailed: '上传失败：{0}', folderIcon: '文件夹', downloadStarted: '已开始下载 {0} 个文件',
    browsersOff: '这台设备已关闭浏览器访问。', signedOut: '连接密码已更改，请重新输入',
    defaultSpace: '默认存储空间',
  },
  en: {
    loading: 'Connecting…', sections: 'Sections', files: 'Files', clipboard: 'Shared clipboard', spaces: 'Storage spaces',
    path: 'Path', signinTitle: 'Enter the connection password',
    signinHint: 'This device has a connection password. It is used on this page only and never sent.',
    password: 'Password', signin: 'Connect', wrongPassword: 'Wrong password',
    passwordAscii: 'The password can contain only English letters, digits and symbols',
    filter: 'Filter this folder', sortBy: 'Sort', sortName: 'Name', sortDate: 'Modified', sortSize: 'Size',
    descending: 'Descending', upload: 'Upload', uploadFolder: 'Upload folder', newFolder: 'New folder', download: 'Download', rename: 'Rename',
    delete: 'Delete', name: 'Name', date: 'Modified', size: 'Size', fileList: 'Files',
    dropHere: 'Drop to upload into this folder', uploads: 'Uploads', sharedText: 'Shared clipboard',
    currentText: 'Current shared text', copy: 'Copy', refresh: 'Refresh', newText: 'New shared text',
    setText: 'Set as shared text', cancel: 'Cancel', ok: 'OK', copied: 'Copied',
    copySelected: 'The text is selected; press Ctrl+C to copy it', textSet: 'The shared text was set',
    emptyFolder: 'This folder is empty', noMatch: 'No names match', itemCount: '{0} items',
    selectedCount: '{0} selected', noSpaces: 'This device shares no storage space',
    newFolderTitle: 'New folder', renameTitle: 'Rename',
    folderHint: 'Enter a folder name: fewer than 50 characters, no special characters',
    fileHint: 'Enter a file name: fewer than 50 characters, no special characters',
    nameTooLong: 'The name must be shorter than 50 characters',
    nameSpecial: 'The name cannot contain special characters or line breaks', nameExists: 'The name already exists',
    nameEmpty: 'The name cannot be empty', deleteTitle: 'Delete',
    deleteOne: 'Delete “{0}”? This cannot be undone.',
    deleteMany: 'Delete these {0} items? This cannot be undone.\n{1}', deleteMore: '…and {0} more',
    failed: 'Failed: {0}', networkError: 'Cannot reach this device', waiting: 'Waiting',
    uploading: '{0} of {1} · {2}/s', uploaded: 'Uploaded as “{0}”', cancelled: 'Cancelled',
    cancelUpload: 'Cancel uploading “{0}”', removeUpload: 'Remove “{0}”', uploadFailed: 'Upload failed: {0}',
    folderIcon: 'Folder', downloadStarted: 'Started downloading {0} files',
    browsersOff: 'Browser access is turned off on this device.',
    signedOut: 'The connection password changed; enter it again',
    defaultSpace: 'Default storage space',
  },
};

// What the node answers in Chinese, in English.
const nodeMessages = {
  '密码错误': 'Wrong password', '参数错误': 'Invalid parameters', '文件不存在': 'The file does not exist',
  '目录不存在': 'The folder does not exist', '内部错误': 'Internal error', '非目录': 'Not a folder',
  '文件已存在': 'The file already exists', '文件夹已存在': 'The folder already exists',
};

export const lang = (navigator.language || 'en').toLowerCase().startsWith('zh') ? 'zh' : 'en';

export function t(key, ...args) {
  const text = texts[lang][key] ?? texts.zh[key] ?? key;
  return text.replace(/\{(\d)\}/g, (_, i) => String(args[Number(i)]));
}

export function nodeMessage(message) {
  return lang === 'en' ? (nodeMessages[message] ?? message) : message;
}

// Fills every element that names a text: data-i18n (its text),
// data-i18n-label (aria-label) and data-i18n-placeholder.
export function translatePage(root = document) {
  document.documentElement.lang = lang === 'zh' ? 'zh-CN' : 'en';
  for (const el of root.querySelectorAll('[data-i18n]')) el.textContent = t(el.dataset.i18n);
  for (const el of root.querySelectorAll('[data-i18n-label]')) el.setAttribute('aria-label', t(el.dataset.i18nLabel));
  for (const el of root.querySelectorAll('[data-i18n-placeholder]')) el.placeholder = t(el.dataset.i18nPlaceholder);
}

const sizeUnits = ['B', 'KB', 'MB', 'GB', 'TB'];
export function formatSize(bytes) {
  let value = bytes;
  let unit = 0;
  while (value >= 1024 && unit < sizeUnits.length - 1) {
    value /= 1024;
    unit += 1;
  }
  return `${unit === 0 ? value : value.toFixed(value < 10 ? 2 : 1)} ${sizeUnits[unit]}`;
}

const dateFormat = new Intl.DateTimeFormat(lang === 'zh' ? 'zh-CN' : 'en', {
  year: 'numeric', month: '2-digit', day: '2-digit', hour: '2-digit', minute: '2-digit',
});
export function formatDate(ms) {
  return dateFormat.format(new Date(ms));
}

// A space's name as shown: the node's built-in space carries its name in
// Chinese, which reads in the page's language here.
export function spaceName(space) {
  return space.sdId === 'sddefault' && space.name === texts.zh.defaultSpace ? t('defaultSpace') : space.name;
}

import { kWrongPassword, NodeApi, NodeError } from './api.js';
import { formatDate, formatSize, nodeMessage, spaceName, t, translatePage } from './i18n.js';
import { baseName, childUri, freeName, nameRefusal } from './names.js';
import { isUsablePassword, makeRequestToken } from './token.js';
import { Uploads } from './uploads.js';
import { VirtualList } from './vlist.js';

const $ = (id) => document.getElementById(id);
const api = new NodeApi();
// The token, never the password, survives a reload of this tab.
const kTokenKey = 'wharfline.token';
const kRowHeight = 56;
const kThumbParallel = 4;
const imageName = /\.(jpe?g|png|gif|webp|bmp)$/i;

const state = {
  spaces: [],
  space: null,
  dir: '',
  entries: [], // {uri, name, isDir, fileSize, modifyTimeMs}
  shown: [], // entries after filter and sort
  selected: new Set(),
  active: 0,
  anchor: 0,
  sort: 'name',
  descending: false,
  filter: '',
  listing: 0, // counts listings so a late answer is dropped
};
const thumbs = new Map(); // uri → object URL, or null while fetching
let thumbQueue = [];
let thumbsRunning = 0;

function toast(text) {
  const el = $('toast');
  el.textContent = text;
  el.classList.add('shown');
  clearTimeout(toast.timer);
  toast.timer = setTimeout(() => el.classList.remove('shown'), 3000);
}

function describe(error) {
  if (error instanceof NodeError && error.message) return nodeMessage(error.message);
  return t('networkError');
}

// A token the node no longer takes (its password changed) ends the session.
function handleFailure(error) {
  if (error instanceof NodeError && error.code === kWrongPassword) {
    sessionStorage.removeItem(kTokenKey);
    api.token = null;
    showSignin(t('signedOut'));
    return true;
  }
  toast(t('failed', describe(error)));
  return false;
}

function showOnly(id) {
  for (const section of ['loading', 'signin', 'files', 'clipboard']) $(section).hidden = section !== id;
  $('tabs').hidden = id === 'signin' || id === 'loading';
  for (const [tab, section] of [['tab-files', 'files'], ['tab-clipboard', 'clipboard']]) {
    if (id === section) $(tab).setAttribute('aria-current', 'page');
    else $(tab).removeAttribute('aria-current');
  }
}

// ---- signing in

function showSignin(message = '') {
  showOnly('signin');
  $('password-error').textContent = message;
  $('password').focus();
}

async function tokenWorks(token) {
  api.token = token;
  try {
    await api.shareContent();
    return true;
  } catch (error) {
    if (error instanceof NodeError && error.code === kWrongPassword) return false;
    throw error;
  }
}

async function signIn(event) {
  event.preventDefault();
  const input = $('password');
  const password = input.value;
  if (!isUsablePassword(password)) {
    $('password-error').textContent = t('passwordAscii');
    return;
  }
  const token = makeRequestToken(password);
  try {
    if (!(await tokenWorks(token))) {
      $('password-error').textContent = t('wrongPassword');
      input.select();
      return;
    }
  } catch (error) {
    $('password-error').textContent = describe(error);
    return;
  }
  input.value = '';
  sessionStorage.setItem(kTokenKey, JSON.stringify(token));
  await openFiles();
}

// ---- browsing

function sortEntries() {
  const filter = state.filter.toLocaleLowerCase();
  const shown = filter ? state.entries.filter((e) => e.name.toLocaleLowerCase().includes(filter)) : state.entries.slice();
  const collator = new Intl.Collator(undefined, { numeric: true, sensitivity: 'base' });
  const byKey = {
    name: (a, b) => collator.compare(a.name, b.name),
    date: (a, b) => a.modifyTimeMs - b.modifyTimeMs || collator.compare(a.name, b.name),
    size: (a, b) => a.fileSize - b.fileSize || collator.compare(a.name, b.name),
  }[state.sort];
  const direction = state.descending ? -1 : 1;
  shown.sort((a, b) => (b.isDir - a.isDir) || direction * byKey(a, b));
  state.shown = shown;
  state.active = Math.min(state.active, Math.max(0, shown.length - 1));
  list.setCount(shown.length);
  updateStatus();
}

function updateStatus() {
  let text = '';
  if (state.entries.length === 0) text = t('emptyFolder');
  else if (state.shown.length === 0) text = t('noMatch');
  else if (state.selected.size > 0) text = `${t('itemCount', state.shown.length)} · ${t('selectedCount', state.selected.size)}`;
  else text = t('itemCount', state.shown.length);
  $('list-status').textContent = text;
  const selectedEntries = selectedList();
  $('download').disabled = !selectedEntries.some((e) => !e.isDir);
  $('rename').disabled = selectedEntries.length !== 1;
  $('delete').disabled = selectedEntries.length === 0;
  const active = list?.elementOf(state.active);
  if (active) $('list').setAttribute('aria-activedescendant', active.id);
  else $('list').removeAttribute('aria-activedescendant');
}

function selectedList() {
  return state.shown.filter((e) => state.selected.has(e.uri));
}

function renderRow(el, index) {
  const entry = state.shown[index];
  el.className = 'row-item';
  el.id = `row-${index}`;
  el.setAttribute('role', 'option');
  el.dataset.index = index;
  el.setAttribute('aria-selected', state.selected.has(entry.uri) ? 'true' : 'false');
  el.classList.toggle('active', index === state.active);
  let img = el.firstElementChild;
  if (!img) {
    img = document.createElement('img');
    img.alt = '';
    img.width = 40;
    img.height = 40;
    const name = document.createElement('span');
    name.className = 'row-name';
    const date = document.createElement('span');
    date.className = 'row-date';
    const size = document.createElement('span');
    size.className = 'row-size';
    el.append(img, name, date, size);
  }
  const [, name, date, size] = el.children;
  const thumb = thumbs.get(entry.uri);
  img.src = entry.isDir ? 'icons/folder.svg' : (thumb || 'icons/file.svg');
  name.textContent = entry.name;
  name.title = entry.name;
  // Folders come without a time.
  date.textContent = entry.modifyTimeMs > 0 ? formatDate(entry.modifyTimeMs) : '';
  size.textContent = entry.isDir ? '' : formatSize(entry.fileSize);
  el.setAttribute('aria-label', entry.isDir ? `${entry.name}, ${t('folderIcon')}` : entry.name);
}

// Thumbnails only for the rows on screen, a few at a time.
function requestThumbs(first, end) {
  thumbQueue = [];
  for (let i = first; i < end; i += 1) {
    const entry = state.shown[i];
    if (entry && !entry.isDir && imageName.test(entry.name) && !thumbs.has(entry.uri)) thumbQueue.push(entry.uri);
  }
  pumpThumbs();
}

function pumpThumbs() {
  while (thumbsRunning < kThumbParallel && thumbQueue.length > 0) {
    const uri = thumbQueue.shift();
    thumbs.set(uri, null);
    thumbsRunning += 1;
    api.thumb(uri)
      .then((blob) => {
        if (!blob) return;
        thumbs.set(uri, URL.createObjectURL(blob));
        list.refresh();
      })
      .catch(() => thumbs.delete(uri))
      .finally(() => {
        thumbsRunning -= 1;
        pumpThumbs();
      });
  }
}

function clearThumbs() {
  for (const url of thumbs.values()) if (url) URL.revokeObjectURL(url);
  thumbs.clear();
  thumbQueue = [];
}

function renderSpaces() {
  const box = $('spaces');
  box.replaceChildren();
  // One space needs no choice: the path bar names it.
  box.hidden = state.spaces.length < 2;
  for (const space of state.spaces) {
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = spaceName(space);
    button.setAttribute('aria-pressed', space === state.space ? 'true' : 'false');
    button.addEventListener('click', () => {
      state.space = space;
      renderSpaces();
      openDir(`${space.sdId}:/`);
    });
    box.appendChild(button);
  }
}

function renderPath() {
  const ol = $('pathbar');
  ol.replaceChildren();
  const root = `${state.space.sdId}:/`;
  const parts = state.dir.slice(root.length).split('/').filter(Boolean);
  const crumbs = [{ label: spaceName(state.space), uri: root }];
  let uri = root;
  for (const part of parts) {
    uri = childUri(uri, part);
    crumbs.push({ label: part, uri });
  }
  crumbs.forEach((crumb, i) => {
    const li = document.createElement('li');
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = crumb.label;
    if (i === crumbs.length - 1) button.setAttribute('aria-current', 'location');
    button.addEventListener('click', () => openDir(crumb.uri));
    li.appendChild(button);
    ol.appendChild(li);
  });
}

async function openDir(uri, keepSelection = false) {
  const listing = ++state.listing;
  let items;
  try {
    items = await api.list(uri);
  } catch (error) {
    handleFailure(error);
    return;
  }
  if (listing !== state.listing) return;
  if (uri !== state.dir) {
    clearThumbs();
    state.active = 0;
    $('list').scrollTop = 0;
  }
  state.dir = uri;
  state.entries = items.map((item) => ({ ...item, name: baseName(item.uri) }));
  if (!keepSelection) state.selected.clear();
  else {
    const present = new Set(state.entries.map((e) => e.uri));
    for (const uri of [...state.selected]) if (!present.has(uri)) state.selected.delete(uri);
  }
  renderPath();
  sortEntries();
}

function parentDir() {
  const root = `${state.space.sdId}:/`;
  if (state.dir === root) return null;
  const cut = state.dir.lastIndexOf('/');
  const parent = state.dir.slice(0, cut);
  return parent.length < root.length ? root : parent;
}

async function openFiles() {
  showOnly('files');
  try {
    state.spaces = await api.spaces();
  } catch (error) {
    handleFailure(error);
    return;
  }
  if (state.spaces.length === 0) {
    $('list-status').textContent = t('noSpaces');
    return;
  }
  state.space = state.spaces[0];
  renderSpaces();
  await openDir(`${state.space.sdId}:/`);
}

// ---- selection and keys

function setActive(index, extend = false, toggle = false) {
  if (state.shown.length === 0) return;
  index = Math.max(0, Math.min(state.shown.length - 1, index));
  state.active = index;
  if (extend) {
    state.selected.clear();
    const [a, b] = [Math.min(state.anchor, index), Math.max(state.anchor, index)];
    for (let i = a; i <= b; i += 1) state.selected.add(state.shown[i].uri);
  } else if (toggle) {
    const uri = state.shown[index].uri;
    if (state.selected.has(uri)) state.selected.delete(uri);
    else state.selected.add(uri);
    state.anchor = index;
  } else {
    state.anchor = index;
  }
  list.scrollToIndex(index);
  list.refresh();
  updateStatus();
}

function activate(entry) {
  if (entry.isDir) openDir(entry.uri);
  else download([entry]);
}

function onListClick(event) {
  const row = event.target.closest('.row-item');
  if (!row) return;
  const index = Number(row.dataset.index);
  const entry = state.shown[index];
  if (event.shiftKey) setActive(index, true);
  else if (event.ctrlKey || event.metaKey || event.target.tagName === 'IMG' || !entry.isDir) {
    if (!(event.ctrlKey || event.metaKey) && event.target.tagName !== 'IMG') {
      const wasOnly = state.selected.size === 1 && state.selected.has(entry.uri);
      state.selected.clear();
      if (!wasOnly) state.selected.add(entry.uri);
      setActive(index);
    } else setActive(index, false, true);
  } else {
    state.active = index;
    activate(entry);
  }
}

function onListKey(event) {
  const page = Math.max(1, Math.floor($('list').clientHeight / kRowHeight) - 1);
  const entry = state.shown[state.active];
  const moves = {
    ArrowDown: state.active + 1, ArrowUp: state.active - 1, Home: 0, End: state.shown.length - 1,
    PageDown: state.active + page, PageUp: state.active - page,
  };
  if (event.key in moves) {
    setActive(moves[event.key], event.shiftKey);
  } else if (event.key === ' ' && entry) {
    setActive(state.active, false, true);
  } else if (event.key === 'Enter' && entry) {
    activate(entry);
  } else if (event.key === 'Backspace' || (event.key === 'ArrowLeft' && event.altKey)) {
    const parent = parentDir();
    if (parent) openDir(parent);
  } else if (event.key === 'Delete') {
    if (state.selected.size === 0 && entry) state.selected.add(entry.uri);
    removeSelected();
  } else if (event.key === 'F2') {
    if (state.selected.size === 0 && entry) state.selected.add(entry.uri);
    renameSelected();
  } else if (event.key === 'Escape' && state.selected.size > 0) {
    state.selected.clear();
    list.refresh();
    updateStatus();
  } else if (event.key === 'a' && (event.ctrlKey || event.metaKey)) {
    for (const e of state.shown) state.selected.add(e.uri);
    list.refresh();
    updateStatus();
  } else return;
  event.preventDefault();
}

// ---- actions

async function download(entries) {
  const files = entries.filter((e) => !e.isDir);
  for (const file of files) {
    let ticket;
    try {
      ticket = await api.ticket(file.uri);
    } catch (error) {
      if (handleFailure(error)) return;
      continue;
    }
    // The browser's own download manager takes it from here: it streams
    // to disk, and can pause and resume with ranges.
    const link = document.createElement('a');
    link.href = `/web/dl/${encodeURIComponent(ticket)}/${encodeURIComponent(file.name)}`;
    link.download = file.name;
    link.rel = 'noopener';
    document.body.appendChild(link);
    link.click();
    link.remove();
  }
  if (files.length > 1) toast(t('downloadStarted', files.length));
}

// A small modal: a title, a text, and a name field when asked for; resolves
// to the name (or true) on OK and to null on cancel.
function ask({ title, text = '', value = null, check = () => '' }) {
  const dialog = $('dialog');
  const input = $('dialog-input');
  $('dialog-title').textContent = title;
  $('dialog-text').textContent = text;
  $('dialog-error').textContent = '';
  input.hidden = value === null;
  input.value = value ?? '';
  return new Promise((resolve) => {
    const finish = (result) => {
      $('dialog-form').onsubmit = null;
      $('dialog-cancel').onclick = null;
      dialog.onclose = null;
      if (dialog.open) dialog.close();
      resolve(result);
    };
    $('dialog-form').onsubmit = (event) => {
      event.preventDefault();
      if (value === null) return finish(true);
      const refusal = check(input.value);
      if (refusal) {
        $('dialog-error').textContent = refusal;
        input.focus();
        return undefined;
      }
      return finish(input.value);
    };
    $('dialog-cancel').onclick = () => finish(null);
    dialog.onclose = () => finish(null);
    dialog.showModal();
    if (value !== null) {
      input.focus();
      const dot = input.value.lastIndexOf('.');
      input.setSelectionRange(0, dot > 0 ? dot : input.value.length);
    } else $('dialog-ok').focus();
  });
}

function takenNames() {
  return new Set(state.entries.map((e) => e.name));
}

async function newFolder() {
  const name = await ask({
    title: t('newFolderTitle'), text: t('folderHint'), value: '',
    check: (n) => nameRefusal(n, takenNames()),
  });
  if (name === null) return;
  try {
    await api.newFolder(state.dir, name);
  } catch (error) {
    handleFailure(error);
  }
  await openDir(state.dir, true);
}

async function renameSelected() {
  const [entry] = selectedList();
  if (!entry) return;
  const name = await ask({
    title: t('renameTitle'), text: entry.isDir ? t('folderHint') : t('fileHint'), value: entry.name,
    check: (n) => nameRefusal(n, takenNames(), entry.name),
  });
  if (name === null || name === entry.name) return;
  try {
    if (entry.isDir) await api.renameFolder(entry.uri, name);
    else await api.renameFile(entry.uri, name);
    state.selected.clear();
    state.selected.add(childUri(state.dir, name));
  } catch (error) {
    handleFailure(error);
  }
  await openDir(state.dir, true);
}

async function removeSelected() {
  const entries = selectedList();
  if (entries.length === 0) return;
  const kShownNames = 8;
  let text;
  if (entries.length === 1) text = t('deleteOne', entries[0].name);
  else {
    const names = entries.slice(0, kShownNames).map((e) => e.name);
    if (entries.length > kShownNames) names.push(t('deleteMore', entries.length - kShownNames));
    text = t('deleteMany', entries.length, names.join('\n'));
  }
  if (!(await ask({ title: t('deleteTitle'), text }))) return;
  for (const entry of entries) {
    try {
      await api.deleteUri(entry.uri);
    } catch (error) {
      if (handleFailure(error)) return;
    }
  }
  await openDir(state.dir);
}

// A folder goes up as its tree: its folders are made first (the top one
// under a free name when the name is taken, as files keep both), then its
// files are uploaded into them. items: {file, path} with "/"-separated
// paths relative to the shown folder.
async function uploadTree(items) {
  const dir = state.dir;
  const taken = takenNames();
  const renamedTops = new Map();
  const folders = new Map(); // relative folder path → its uri
  const byFolder = new Map(); // folder uri → files
  try {
    for (const { file, path } of items) {
      const parts = path.split('/');
      parts.pop();
      let uri = dir;
      let relative = '';
      for (const [depth, part] of parts.entries()) {
        relative = relative ? `${relative}/${part}` : part;
        if (!folders.has(relative)) {
          let name = part;
          if (depth === 0) {
            if (!renamedTops.has(part)) renamedTops.set(part, freeName(part, taken));
            name = renamedTops.get(part);
            taken.add(name);
          }
          await api.newFolder(uri, name);
          folders.set(relative, childUri(uri, name));
        }
        uri = folders.get(relative);
      }
      if (!byFolder.has(uri)) byFolder.set(uri, []);
      byFolder.get(uri).push(file);
    }
  } catch (error) {
    handleFailure(error);
  }
  for (const [uri, files] of byFolder) uploads.add(uri, files);
  await openDir(dir, true);
}

// Every file below a dropped folder, with its path from the drop.
async function entriesOf(entry, prefix, into) {
  const path = prefix ? `${prefix}/${entry.name}` : entry.name;
  if (entry.isFile) {
    into.push({ file: await new Promise((resolve, reject) => entry.file(resolve, reject)), path });
    return;
  }
  const reader = entry.createReader();
  for (;;) {
    const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
    if (batch.length === 0) break;
    for (const child of batch) await entriesOf(child, path, into);
  }
}

async function dropped(dataTransfer) {
  const entries = [...dataTransfer.items].map((item) => item.webkitGetAsEntry?.()).filter(Boolean);
  if (!entries.some((entry) => entry.isDirectory)) {
    uploads.add(state.dir, [...dataTransfer.files]);
    return;
  }
  const items = [];
  for (const entry of entries) await entriesOf(entry, '', items);
  const loose = items.filter((item) => !item.path.includes('/')).map((item) => item.file);
  if (loose.length > 0) uploads.add(state.dir, loose);
  await uploadTree(items.filter((item) => item.path.includes('/')));
}

// ---- shared clipboard

async function loadShare() {
  try {
    const share = await api.shareContent();
    $('share-current').value = share.content;
  } catch (error) {
    handleFailure(error);
  }
}

async function copyShare() {
  const text = $('share-current').value;
  // The Clipboard API is offered to secure pages only; a LAN address over
  // plain HTTP is not one, so the text is selected for the user instead.
  if (navigator.clipboard && window.isSecureContext) {
    try {
      await navigator.clipboard.writeText(text);
      $('share-status').textContent = t('copied');
      return;
    } catch { /* fall through to selecting */ }
  }
  const field = $('share-current');
  field.focus();
  field.select();
  let copied = false;
  try {
    copied = document.execCommand('copy');
  } catch { /* not offered */ }
  $('share-status').textContent = copied ? t('copied') : t('copySelected');
}

async function setShare() {
  const text = $('share-new').value;
  try {
    await api.setShareContent(text);
    $('share-current').value = text;
    $('share-new').value = '';
    $('share-status').textContent = t('textSet');
  } catch (error) {
    handleFailure(error);
  }
}

// ---- start

let list;
let uploads;

function wire() {
  list = new VirtualList($('list'), $('list-spacer'), kRowHeight, renderRow);
  list.onRendered = (first, end) => {
    requestThumbs(first, end);
    updateStatus();
  };
  uploads = new Uploads(api, $('uploads'), $('upload-list'),
    (dirUri) => { if (dirUri === state.dir) openDir(state.dir, true); },
    (error) => { if (error instanceof NodeError && error.code === kWrongPassword) handleFailure(error); });
  $('signin-form').addEventListener('submit', signIn);
  $('tab-files').addEventListener('click', () => showOnly('files'));
  $('tab-clipboard').addEventListener('click', () => {
    showOnly('clipboard');
    loadShare();
  });
  $('list').addEventListener('click', onListClick);
  $('list').addEventListener('keydown', onListKey);
  $('filter').addEventListener('input', (event) => {
    state.filter = event.target.value;
    sortEntries();
  });
  $('sort').addEventListener('change', (event) => {
    state.sort = event.target.value;
    sortEntries();
  });
  $('sort-dir').addEventListener('click', (event) => {
    state.descending = !state.descending;
    event.currentTarget.setAttribute('aria-pressed', String(state.descending));
    event.currentTarget.textContent = state.descending ? '↓' : '↑';
    sortEntries();
  });
  $('upload').addEventListener('click', () => $('file-input').click());
  $('file-input').addEventListener('change', (event) => {
    uploads.add(state.dir, [...event.target.files]);
    event.target.value = '';
  });
  $('upload-folder').addEventListener('click', () => $('folder-input').click());
  $('folder-input').addEventListener('change', (event) => {
    const items = [...event.target.files].map((file) => ({ file, path: file.webkitRelativePath }));
    event.target.value = '';
    uploadTree(items);
  });
  $('new-folder').addEventListener('click', newFolder);
  $('download').addEventListener('click', () => download(selectedList()));
  $('rename').addEventListener('click', renameSelected);
  $('delete').addEventListener('click', removeSelected);
  $('share-copy').addEventListener('click', copyShare);
  $('share-refresh').addEventListener('click', loadShare);
  $('share-set').addEventListener('click', setShare);
  const files = $('files');
  let dragDepth = 0;
  files.addEventListener('dragenter', (event) => {
    if (!event.dataTransfer.types.includes('Files')) return;
    dragDepth += 1;
    $('drop-hint').hidden = false;
  });
  files.addEventListener('dragleave', () => {
    dragDepth = Math.max(0, dragDepth - 1);
    if (dragDepth === 0) $('drop-hint').hidden = true;
  });
  files.addEventListener('dragover', (event) => event.preventDefault());
  files.addEventListener('drop', (event) => {
    event.preventDefault();
    dragDepth = 0;
    $('drop-hint').hidden = true;
    if (state.dir) dropped(event.dataTransfer);
  });
}

async function start() {
  translatePage();
  wire();
  let info;
  try {
    info = await api.info();
  } catch (error) {
    $('loading').textContent = error instanceof NodeError && error.code === -403 ? t('browsersOff') : t('networkError');
    return;
  }
  if (info.deviceName) {
    $('device-name').textContent = info.deviceName;
    document.title = `${info.deviceName} · Wharfline`;
  }
  if (!info.hasPassword) {
    api.token = makeRequestToken('');
    await openFiles();
    return;
  }
  const kept = sessionStorage.getItem(kTokenKey);
  if (kept) {
    try {
      if (await tokenWorks(JSON.parse(kept))) {
        await openFiles();
        return;
      }
    } catch { /* ask again */ }
    sessionStorage.removeItem(kTokenKey);
  }
  showSignin();
}

start();

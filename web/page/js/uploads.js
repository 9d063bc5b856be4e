// The upload queue: a few files at a time through the node's upload route,
// each with its progress, speed, cancel and error. A name already in the
// folder is kept: the new file takes the first free name.
import { NodeError } from './api.js';
import { formatSize, nodeMessage, t } from './i18n.js';
import { baseName, freeName } from './names.js';

const kParallel = 3;

export class Uploads {
  constructor(api, panel, list, onFinished, onFailure) {
    this.api = api;
    this.panel = panel;
    this.list = list;
    this.onFinished = onFinished;
    this.onFailure = onFailure;
    this.queue = [];
    this.running = 0;
    this.reserved = new Map(); // dirUri → names promised to running uploads
  }

  add(dirUri, files) {
    for (const file of files) {
      const item = { dirUri, file, name: file.name, cancel: null, cancelled: false };
      item.view = this.#view(item);
      this.queue.push(item);
    }
    this.panel.hidden = this.queue.length === 0 && this.list.children.length === 0;
    this.#pump();
  }

  #view(item) {
    const li = document.createElement('li');
    const name = document.createElement('span');
    name.className = 'name';
    name.textContent = item.name;
    name.title = item.name;
    const bar = document.createElement('progress');
    bar.max = 1;
    bar.value = 0;
    bar.setAttribute('aria-label', item.name);
    const info = document.createElement('span');
    info.className = 'info';
    info.textContent = t('waiting');
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = t('cancel');
    button.setAttribute('aria-label', t('cancelUpload', item.name));
    button.addEventListener('click', () => this.#cancelOrRemove(item));
    li.append(name, bar, info, button);
    this.list.appendChild(li);
    return { li, name, bar, info, button };
  }

  #cancelOrRemove(item) {
    if (item.finished) {
      item.view.li.remove();
      if (this.list.children.length === 0) this.panel.hidden = true;
      return;
    }
    item.cancelled = true;
    if (item.cancel) item.cancel();
    else {
      this.queue = this.queue.filter((queued) => queued !== item);
      this.#finish(item, t('cancelled'), false);
    }
  }

  #finish(item, text, failed) {
    item.finished = true;
    item.view.info.textContent = text;
    item.view.info.classList.toggle('error', failed);
    item.view.button.textContent = '×';
    item.view.button.setAttribute('aria-label', t('removeUpload', item.name));
  }

  async #takenNames(dirUri) {
    const names = new Set((await this.api.list(dirUri)).map((entry) => baseName(entry.uri)));
    for (const name of this.reserved.get(dirUri) ?? []) names.add(name);
    return names;
  }

  #pump() {
    while (this.running < kParallel && this.queue.length > 0) {
      const item = this.queue.shift();
      this.running += 1;
      this.#run(item).finally(() => {
        this.running -= 1;
        this.#pump();
      });
    }
  }

  async #run(item) {
    let reservedName = null;
    try {
      const name = freeName(item.file.name, await this.#takenNames(item.dirUri));
      if (item.cancelled) throw new NodeError(-3, '');
      reservedName = name;
      if (!this.reserved.has(item.dirUri)) this.reserved.set(item.dirUri, new Set());
      this.reserved.get(item.dirUri).add(name);
      const started = performance.now();
      const upload = this.api.upload(item.dirUri, item.file, name, (sent, total) => {
        const seconds = Math.max((performance.now() - started) / 1000, 0.001);
        item.view.bar.value = total ? sent / total : 0;
        item.view.info.textContent = t('uploading', formatSize(sent), formatSize(total), formatSize(sent / seconds));
      });
      item.cancel = upload.cancel;
      await upload.done;
      item.view.bar.value = 1;
      this.#finish(item, name === item.file.name ? formatSize(item.file.size) : t('uploaded', name), false);
      this.onFinished(item.dirUri);
    } catch (error) {
      if (error instanceof NodeError && error.code === -3) {
        this.#finish(item, t('cancelled'), false);
      } else {
        const reason = error instanceof NodeError && error.message ? nodeMessage(error.message) : t('networkError');
        this.#finish(item, t('uploadFailed', reason), true);
        this.onFailure(error);
      }
    } finally {
      if (reservedName) this.reserved.get(item.dirUri)?.delete(reservedName);
    }
  }
}

// Calls to this node: the routes peers use, with the request token, and the
// page's own under /web/api/.
export class NodeError extends Error {
  constructor(code, message) {
    super(message);
    this.code = code;
  }
}
export const kWrongPassword = 10000;

export class NodeApi {
  constructor() {
    this.token = null;
  }

  async #post(path, body) {
    let response;
    try {
      response = await fetch(path, {
        method: 'POST',
        headers: { 'content-type': 'application/json' },
        body: JSON.stringify(body),
        cache: 'no-store',
      });
    } catch {
      throw new NodeError(-2, '');
    }
    return response;
  }

  async #envelope(path, body) {
    const response = await this.#post(path, body);
    if (!response.ok) throw new NodeError(-response.status, response.statusText);
    const answer = await response.json();
    if (answer.code !== 200) throw new NodeError(answer.code, answer.message);
    return answer.data;
  }

  #withToken(body = {}) {
    return { ...body, apiAuth: this.token };
  }

  async info() {
    const response = await fetch('/web/api/info', { cache: 'no-store' });
    if (response.status === 403) throw new NodeError(-403, '');
    const answer = await response.json();
    return answer.data;
  }

  async spaces() {
    const response = await fetch('/getSaveDirList', { cache: 'no-store' });
    const answer = await response.json();
    if (answer.code !== 200) throw new NodeError(answer.code, answer.message);
    return answer.data;
  }

  list(uri) {
    return this.#envelope('/filemgr/getFileList', this.#withToken({ uri }));
  }

  // The thumbnail as a blob, or null where there is none.
  async thumb(uri, signal) {
    const response = await fetch('/filemgr/getFileThumb', {
      method: 'POST', headers: { 'content-type': 'application/json' },
      body: JSON.stringify(this.#withToken({ uri })), signal,
    });
    if (!response.ok || (response.headers.get('content-type') || '').startsWith('application/json')) return null;
    return response.blob();
  }

  newFolder(uri, folderName) {
    return this.#envelope('/filemgr/newFolder', this.#withToken({ uri, folderName }));
  }

  renameFolder(uri, folderName) {
    return this.#envelope('/filemgr/renameFolder', this.#withToken({ uri, folderName }));
  }

  renameFile(uri, fileName) {
    return this.#envelope('/filemgr/renameFile', this.#withToken({ uri, fileName }));
  }

  deleteUri(uri) {
    return this.#envelope('/filemgr/deleteFileUri', this.#withToken({ uri }));
  }

  shareContent() {
    return this.#envelope('/getShareContent', this.#withToken());
  }

  setShareContent(content) {
    return this.#envelope('/web/api/setShareContent', this.#withToken({ content }));
  }

  async ticket(uri) {
    const data = await this.#envelope('/web/api/ticket', this.#withToken({ uri }));
    return data.ticket;
  }

  // Streams the file from disk (the browser reads it as it sends); resolves
  // when the node has it, rejects with a NodeError otherwise.
  upload(dirUri, file, name, onProgress) {
    const xhr = new XMLHttpRequest();
    const done = new Promise((resolve, reject) => {
      const form = new FormData();
      form.append('apiAuth', JSON.stringify(this.token));
      form.append('dirUri', dirUri);
      form.append('file', file, name);
      xhr.upload.onprogress = (event) => onProgress(event.loaded, event.total);
      xhr.onload = () => {
        let answer = null;
        try { answer = JSON.parse(xhr.responseText); } catch { /* not an envelope */ }
        if (xhr.status === 200 && answer && answer.code === 200) resolve();
        else if (answer) reject(new NodeError(answer.code, answer.message));
        else reject(new NodeError(-xhr.status, xhr.statusText));
      };
      xhr.onerror = () => reject(new NodeError(-2, ''));
      xhr.onabort = () => reject(new NodeError(-3, ''));
      xhr.open('POST', '/filemgr/uploadFile');
      xhr.send(form);
    });
    return { done, cancel: () => xhr.abort() };
  }
}

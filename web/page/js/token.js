// Request tokens built here, so the password never leaves the page: the
// node's password cipher, AES-256-CBC with PKCS#7 padding and a zero IV,
// keyed with the password cut or padded with "0" to 32 characters, over
// the JSON {"ts": ts}; the token is {"ts", "data": Base64 of the cipher}.
import { cbc } from '../third_party/noble-ciphers/aes.js';

const encoder = new TextEncoder();

// A character outside ASCII takes more than one byte, and the node (like
// every peer) cannot use such a key.
export function isUsablePassword(password) {
  return /^[\x00-\x7f]*$/.test(password);
}

function keyOf(password) {
  return encoder.encode(password.slice(0, 32).padEnd(32, '0'));
}

function base64(bytes) {
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(binary);
}

export function makeRequestToken(password, nowMs = Date.now()) {
  const ts = String(nowMs);
  const cipher = cbc(keyOf(password), new Uint8Array(16)).encrypt(encoder.encode(JSON.stringify({ ts })));
  return { ts, data: base64(cipher) };
}

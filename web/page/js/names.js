// The desktop's rules for names, so the page refuses what the node would.
import { t } from './i18n.js';

export const kMaxNameLength = 50;
const special = /[\\/:*?"<>|\n]/;

export function nameRefusal(name, takenNames, currentName = null) {
  if (name.trim() === '') return t('nameEmpty');
  if (name.length > kMaxNameLength) return t('nameTooLong');
  if (special.test(name)) return t('nameSpecial');
  if (name !== currentName && takenNames.has(name)) return t('nameExists');
  return '';
}

// Keeps both: the first free name of "stem_N.ext", as the desktop does.
export function freeName(name, takenNames) {
  const dot = name.lastIndexOf('.');
  const stem = dot < 0 ? name : name.slice(0, dot);
  const extension = dot < 0 ? '' : name.slice(dot);
  let candidate = name;
  for (let i = 1; i <= 999 && takenNames.has(candidate); i += 1) candidate = `${stem}_${i}${extension}`;
  return candidate;
}

export function baseName(uri) {
  const path = uri.slice(uri.indexOf(':') + 1);
  return path.slice(path.lastIndexOf('/') + 1);
}

export function childUri(dirUri, name) {
  return dirUri.endsWith('/') ? dirUri + name : `${dirUri}/${name}`;
}

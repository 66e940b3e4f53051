// Companies and user names used on this device, and passwords kept encrypted with a key that lives
// only as long as the web view's session (so they cannot be read back after a restart).
export const kHistoryKey = 'corvex_login_history';
export const kEncKeyKey = 'corvex_enc_key';
export const kMaxHistory = 10;

export interface LoginRecord {
  company: string;
  username: string;
}

export interface LoginHistory {
  records: LoginRecord[];
  savedPasswords: Record<string, string>;
}

function local(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

function session(): Storage | null {
  try {
    return window.sessionStorage;
  } catch {
    return null;
  }
}

export function readHistory(): LoginHistory {
  const empty: LoginHistory = { records: [], savedPasswords: {} };
  try {
    const raw = local()?.getItem(kHistoryKey);
    if (!raw) return empty;
    const v = JSON.parse(raw) as Partial<LoginHistory>;
    const records = Array.isArray(v.records)
      ? v.records.filter(
          (r): r is LoginRecord => !!r && typeof r.company === 'string' && typeof r.username === 'string',
        )
      : [];
    const savedPasswords: Record<string, string> = {};
    if (v.savedPasswords && typeof v.savedPasswords === 'object' && !Array.isArray(v.savedPasswords)) {
      for (const [k, p] of Object.entries(v.savedPasswords)) if (typeof p === 'string') savedPasswords[k] = p;
    }
    return { records, savedPasswords };
  } catch {
    return empty;
  }
}

function writeHistory(h: LoginHistory): void {
  try {
    local()?.setItem(kHistoryKey, JSON.stringify(h));
  } catch {
    // nothing remembered
  }
}

export function passwordKey(company: string, username: string): string {
  return `${company}::${username}`;
}

/** Moves the company to the front with this user name; at most ten companies are kept. */
export function rememberLogin(company: string, username: string): void {
  const h = readHistory();
  const records = [{ company, username }, ...h.records.filter((r) => r.company !== company)].slice(0, kMaxHistory);
  writeHistory({ ...h, records });
}

export function usernameFor(company: string): string {
  return readHistory().records.find((r) => r.company === company)?.username ?? '';
}

/** Deletes a company's record and every password saved for it. */
export function forgetCompany(company: string): void {
  const h = readHistory();
  const prefix = company + '::';
  const savedPasswords = Object.fromEntries(Object.entries(h.savedPasswords).filter(([k]) => !k.startsWith(prefix)));
  writeHistory({ records: h.records.filter((r) => r.company !== company), savedPasswords });
}

export function clearHistory(): void {
  try {
    local()?.removeItem(kHistoryKey);
  } catch {
    // nothing to clear
  }
  try {
    session()?.removeItem(kEncKeyKey);
  } catch {
    // nothing to clear
  }
}

// ---------------------------------------------------------------------------------------------
// Encryption (AES-GCM, 256-bit key in session storage)

function toBase64(bytes: Uint8Array): string {
  let s = '';
  for (const b of bytes) s += String.fromCharCode(b);
  return btoa(s);
}

function fromBase64(text: string): Uint8Array<ArrayBuffer> {
  const bin = atob(text);
  const out = new Uint8Array(bin.length);
  for (let i = 0; i < bin.length; i += 1) out[i] = bin.charCodeAt(i);
  return out;
}

async function passwordCryptoKey(create: boolean): Promise<CryptoKey | null> {
  const subtle = globalThis.crypto?.subtle;
  if (!subtle) return null;
  const stored = session()?.getItem(kEncKeyKey);
  if (stored) {
    try {
      return await subtle.importKey('raw', fromBase64(stored), { name: 'AES-GCM' }, true, ['encrypt', 'decrypt']);
    } catch {
      // an unusable key is replaced below
    }
  }
  if (!create) return null;
  const key = await subtle.generateKey({ name: 'AES-GCM', length: 256 }, true, ['encrypt', 'decrypt']);
  const raw = new Uint8Array(await subtle.exportKey('raw', key));
  session()?.setItem(kEncKeyKey, toBase64(raw));
  return key;
}

export async function encryptPassword(password: string): Promise<string | null> {
  try {
    const key = await passwordCryptoKey(true);
    if (!key) return null;
    const iv = crypto.getRandomValues(new Uint8Array(12));
    const ct = new Uint8Array(await crypto.subtle.encrypt({ name: 'AES-GCM', iv }, key, new TextEncoder().encode(password)));
    const out = new Uint8Array(iv.length + ct.length);
    out.set(iv, 0);
    out.set(ct, iv.length);
    return toBase64(out);
  } catch {
    return null;
  }
}

export async function decryptPassword(saved: string): Promise<string | null> {
  try {
    const key = await passwordCryptoKey(false);
    if (!key) return null;
    const bytes = fromBase64(saved);
    if (bytes.length <= 12) return null;
    const plain = await crypto.subtle.decrypt({ name: 'AES-GCM', iv: bytes.slice(0, 12) }, key, bytes.slice(12));
    return new TextDecoder().decode(plain);
  } catch {
    return null;
  }
}

export function hasSavedPassword(company: string, username: string): boolean {
  return passwordKey(company, username) in readHistory().savedPasswords;
}

/** The saved password of the pair, when it can still be decrypted. */
export async function loadSavedPassword(company: string, username: string): Promise<string | null> {
  const saved = readHistory().savedPasswords[passwordKey(company, username)];
  return saved ? decryptPassword(saved) : null;
}

export async function savePassword(company: string, username: string, password: string): Promise<boolean> {
  const enc = await encryptPassword(password);
  if (!enc) return false;
  const h = readHistory();
  writeHistory({ ...h, savedPasswords: { ...h.savedPasswords, [passwordKey(company, username)]: enc } });
  return true;
}

export function deleteSavedPassword(company: string, username: string): void {
  const h = readHistory();
  const savedPasswords = { ...h.savedPasswords };
  delete savedPasswords[passwordKey(company, username)];
  writeHistory({ ...h, savedPasswords });
}

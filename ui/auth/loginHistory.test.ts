import { describe, expect, it } from 'vitest';
import {
  clearHistory,
  forgetCompany,
  kEncKeyKey,
  kHistoryKey,
  loadSavedPassword,
  readHistory,
  rememberLogin,
  savePassword,
  usernameFor,
} from './loginHistory';

describe('sign-in history', () => {
  it('keeps ten companies, most recent first, one record per company', () => {
    for (let i = 1; i <= 11; i += 1) rememberLogin(`c${i}`, `u${i}`);
    let companies = readHistory().records.map((r) => r.company);
    expect(companies).toEqual(['c11', 'c10', 'c9', 'c8', 'c7', 'c6', 'c5', 'c4', 'c3', 'c2']);
    rememberLogin('c5', 'someone-else');
    companies = readHistory().records.map((r) => r.company);
    expect(companies.slice(0, 2)).toEqual(['c5', 'c11']);
    expect(companies).toHaveLength(10);
    expect(usernameFor('c5')).toBe('someone-else');
  });

  it('matches companies exactly', () => {
    rememberLogin('Acme', 'alice');
    expect(usernameFor('Acme')).toBe('alice');
    expect(usernameFor('acme')).toBe('');
  });

  it('reads unreadable content as empty', () => {
    localStorage.setItem(kHistoryKey, '{not json');
    expect(readHistory()).toEqual({ records: [], savedPasswords: {} });
    localStorage.setItem(kHistoryKey, JSON.stringify({ records: [{ company: 1 }], savedPasswords: [] }));
    expect(readHistory()).toEqual({ records: [], savedPasswords: {} });
  });
});

describe('saved passwords', () => {
  it('round-trip through AES-GCM with a fresh IV each time', async () => {
    expect(await savePassword('Acme', 'alice', ' s3cret ')).toBe(true);
    const first = readHistory().savedPasswords['Acme::alice'];
    expect(atob(first).length).toBe(12 + ' s3cret '.length + 16);
    expect(first).not.toContain('s3cret');
    expect(await loadSavedPassword('Acme', 'alice')).toBe(' s3cret ');
    await savePassword('Acme', 'alice', ' s3cret ');
    expect(readHistory().savedPasswords['Acme::alice']).not.toBe(first);
  });

  it('cannot be read after a restart (the key is gone) and can be saved again', async () => {
    await savePassword('Acme', 'alice', 'pw1');
    sessionStorage.removeItem(kEncKeyKey);
    expect(await loadSavedPassword('Acme', 'alice')).toBeNull();
    await savePassword('Acme', 'alice', 'pw2');
    expect(await loadSavedPassword('Acme', 'alice')).toBe('pw2');
  });

  it('replaces a key that cannot be imported', async () => {
    sessionStorage.setItem(kEncKeyKey, btoa('short'));
    expect(await savePassword('Acme', 'alice', 'pw')).toBe(true);
    expect(atob(sessionStorage.getItem(kEncKeyKey)!).length).toBe(32);
    expect(await loadSavedPassword('Acme', 'alice')).toBe('pw');
  });

  it('are deleted with their company, and all with the history', async () => {
    rememberLogin('Acme', 'alice');
    rememberLogin('Beta', 'bob');
    await savePassword('Acme', 'alice', 'a');
    await savePassword('Acme', 'carol', 'c');
    await savePassword('Beta', 'bob', 'b');
    forgetCompany('Acme');
    expect(Object.keys(readHistory().savedPasswords)).toEqual(['Beta::bob']);
    expect(readHistory().records.map((r) => r.company)).toEqual(['Beta']);
    clearHistory();
    expect(localStorage.getItem(kHistoryKey)).toBeNull();
    expect(sessionStorage.getItem(kEncKeyKey)).toBeNull();
  });
});

import { afterEach } from 'vitest';

afterEach(() => {
  try {
    window.localStorage.clear();
    window.sessionStorage.clear();
  } catch {
    // storage replaced by a test
  }
  delete window.__CORVEX__;
});

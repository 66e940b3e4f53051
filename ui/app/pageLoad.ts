// "Load a path as a new page": the page reloads from its own document and its in-memory history
// starts at the requested path. This works alike under the shell's asset scheme and under the suite
// server, neither of which has to know the page's routes.
const kBootPathKey = 'corvex_boot_path';

let documentUrl = '';

/** Remembers the document the page was loaded from (called once at start). */
export function rememberDocumentUrl(href: string = window.location.href): void {
  const u = new URL(href);
  u.hash = '';
  u.search = '';
  documentUrl = u.toString();
}

/** Only in-app paths are loaded; anything else (an outside address, "//host") becomes "/". */
export function safeAppPath(target: string | null | undefined, origin: string = window.location.origin): string {
  if (!target) return '/';
  if (target.startsWith('/') && !target.startsWith('//') && !target.startsWith('/\\')) return target;
  try {
    const u = new URL(target);
    if (u.origin === origin && origin !== 'null') return (u.pathname || '/') + u.search;
  } catch {
    // not an address
  }
  return '/';
}

export function loadAsNewPage(path: string): void {
  try {
    window.sessionStorage.setItem(kBootPathKey, safeAppPath(path));
  } catch {
    // starts at "/" then
  }
  window.location.assign(documentUrl || window.location.href.split('#')[0].split('?')[0]);
}

/**
 * Where the in-memory history starts: a path asked for by loadAsNewPage, else — in a browser that
 * opened /sso/result directly (single sign-on coming back to the suite server) — that address,
 * else "/".
 */
export function initialPath(): string {
  try {
    const asked = window.sessionStorage.getItem(kBootPathKey);
    if (asked != null) {
      window.sessionStorage.removeItem(kBootPathKey);
      return safeAppPath(asked);
    }
  } catch {
    // no storage
  }
  const { pathname, search } = window.location;
  if (pathname === '/sso/result') {
    window.history.replaceState(null, '', '/');
    return pathname + search;
  }
  return '/';
}

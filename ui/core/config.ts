// Where the suite server is. Fixed at build time (VITE_CORVEX_API_BASE), with the local development
// server as fallback; a page served over http(s) outside the shell is served by the suite server
// itself and talks to its own origin.
import { inShell } from './shell';

export const kDevServerBase = 'http://localhost:4200';
export const kApiPrefix = '/api/v1';

function trimSlash(s: string): string {
  return s.replace(/\/+$/, '');
}

/** Server base URL without "/api/v1". */
export function serverBase(): string {
  if (!inShell() && typeof window !== 'undefined' && /^https?:$/.test(window.location.protocol)) {
    return trimSlash(window.location.origin);
  }
  const configured = (import.meta.env.VITE_CORVEX_API_BASE ?? '').trim();
  return trimSlash(configured || kDevServerBase);
}

/** The session API base: server base + "/api/v1". */
export function apiBase(): string {
  return serverBase() + kApiPrefix;
}

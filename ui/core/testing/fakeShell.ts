// A stand-in for the desktop shell's command bridge, for unit tests: it keeps a shared session and
// a sign-out marker with the guard rules of the real commands, records every call, and lets a test
// inject refusals.
import type { SessionReadView, SessionWriteGuard, TokenRecord } from '../../auth/session';

export interface StoredSession {
  accessToken: string;
  refreshToken: string;
  idToken: string | null;
  expiresAt: number;
  orgId: string | null;
  userKey: string | null;
  scopes: string[];
  updatedAt: number;
  updatedBy: string;
}

type Handler = (args: Record<string, unknown>) => unknown;

export class FakeShell {
  session: StoredSession | null = null;
  marker = false;
  calls: { name: string; args: Record<string, unknown> }[] = [];
  /** Errors thrown by the next calls of a command, in order. */
  refusals = new Map<string, string[]>();
  overrides = new Map<string, Handler>();
  listeners = new Map<string, Set<(p: unknown) => void>>();
  private clock = 1_000;

  install(): this {
    window.__CORVEX__ = {
      invoke: async (name, args) => this.invoke(name, args ?? {}),
      listen: (name, handler) => {
        let set = this.listeners.get(name);
        if (!set) this.listeners.set(name, (set = new Set()));
        set.add(handler);
        return () => set.delete(handler);
      },
    };
    return this;
  }

  refuse(name: string, ...errors: string[]): void {
    this.refusals.set(name, [...(this.refusals.get(name) ?? []), ...errors]);
  }

  emit(name: string, payload: unknown): void {
    for (const fn of this.listeners.get(name) ?? []) fn(payload);
  }

  callsOf(name: string) {
    return this.calls.filter((c) => c.name === name);
  }

  userKeyOfSession(s: StoredSession): string {
    if (s.userKey) return s.userKey;
    if (s.orgId) return ':' + s.orgId;
    return '__legacy__';
  }

  view(): SessionReadView | null {
    const s = this.session;
    if (s) {
      return {
        loggedOut: false,
        accessToken: s.accessToken,
        refreshToken: s.refreshToken,
        idToken: s.idToken,
        expiresAt: s.expiresAt,
        orgId: s.orgId,
        userKey: this.userKeyOfSession(s),
        scopes: s.scopes,
        updatedBy: s.updatedBy,
        updatedAt: s.updatedAt,
      };
    }
    if (this.marker) {
      return {
        loggedOut: true,
        accessToken: '',
        refreshToken: '',
        idToken: null,
        expiresAt: 0,
        orgId: null,
        userKey: '',
        scopes: [],
        updatedBy: 'logout',
        updatedAt: 0,
      };
    }
    return null;
  }

  private async invoke(name: string, args: Record<string, unknown>): Promise<unknown> {
    this.calls.push({ name, args });
    const queued = this.refusals.get(name);
    if (queued && queued.length > 0) throw new Error(queued.shift());
    const o = this.overrides.get(name);
    if (o) return o(args);
    switch (name) {
      case 'read_session_credential':
        return this.view();
      case 'write_session_credential':
        return this.write(args);
      case 'clear_session_credential':
        this.marker = true;
        this.session = null;
        return null;
      case 'take_pending_sso_results':
      case 'take_pending_launcher_handoffs':
      case 'deep_link_get_current':
        return [];
      default:
        throw new Error(`unknown command ${name}`);
    }
  }

  private write(args: Record<string, unknown>): null {
    const guard = args.expectedSession as SessionWriteGuard | null | undefined;
    if (guard) {
      const empty = guard.accessToken == null && guard.refreshToken == null && guard.userKey == null && guard.updatedAt == null;
      const cur = this.session;
      if (!cur) {
        if (!empty || this.marker) throw new Error('session changed');
      } else if (
        guard.accessToken !== cur.accessToken ||
        guard.refreshToken !== cur.refreshToken ||
        guard.updatedAt !== cur.updatedAt ||
        guard.userKey !== this.userKeyOfSession(cur)
      ) {
        throw new Error('session changed');
      }
    }
    this.clock += 1;
    this.session = {
      accessToken: String(args.accessToken),
      refreshToken: String(args.refreshToken),
      idToken: (args.idToken as string | null) ?? null,
      expiresAt: Number(args.expiresAt),
      orgId: (args.orgId as string | null) ?? null,
      userKey: (args.userKey as string | null) ?? null,
      scopes: (args.scopes as string[]) ?? [],
      updatedAt: this.clock,
      updatedBy: String(args.updatedBy),
    };
    this.marker = false;
    return null;
  }
}

/** A JWT-shaped token (unsigned) with the given payload. */
export function jwt(payload: Record<string, unknown>): string {
  const enc = (o: unknown) =>
    btoa(String.fromCharCode(...new TextEncoder().encode(JSON.stringify(o))))
      .replace(/\+/g, '-')
      .replace(/\//g, '_')
      .replace(/=+$/, '');
  return `${enc({ alg: 'none', typ: 'JWT' })}.${enc(payload)}.sig`;
}

/** The shared session another program would have written for these tokens. */
export function sharedFrom(rec: TokenRecord, over: Partial<StoredSession> = {}): StoredSession {
  return {
    accessToken: rec.accessToken,
    refreshToken: rec.refreshToken,
    idToken: null,
    expiresAt: rec.expiresAt,
    orgId: rec.orgId,
    userKey: null,
    scopes: rec.scopes ?? [],
    updatedAt: 1,
    updatedBy: 'test',
    ...over,
  };
}

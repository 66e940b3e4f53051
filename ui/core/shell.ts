// The thin door to the desktop shell. The shell injects `window.__CORVEX__` before the page runs;
// in an ordinary browser it is absent and every call here is skipped.

export type Unlisten = () => void;

export interface CorvexBridge {
  invoke(name: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(name: string, handler: (payload: unknown) => void): Unlisten | Promise<Unlisten>;
}

declare global {
  interface Window {
    __CORVEX__?: CorvexBridge;
  }
}

export function inShell(): boolean {
  return typeof window !== 'undefined' && window.__CORVEX__ != null;
}

/** Text of whatever a command refused with (the shell answers plain texts). */
export function errorText(err: unknown): string {
  if (err instanceof Error) return err.message;
  if (typeof err === 'string') return err;
  if (err && typeof err === 'object' && typeof (err as { message?: unknown }).message === 'string') {
    return (err as { message: string }).message;
  }
  try {
    return JSON.stringify(err);
  } catch {
    return String(err);
  }
}

/** Invokes a shell command; outside the shell resolves to undefined without doing anything. */
export async function invoke<T = unknown>(name: string, args?: Record<string, unknown>): Promise<T | undefined> {
  const bridge = typeof window !== 'undefined' ? window.__CORVEX__ : undefined;
  if (!bridge) return undefined;
  try {
    return (await bridge.invoke(name, args ?? {})) as T;
  } catch (err) {
    throw err instanceof Error ? err : new Error(errorText(err));
  }
}

// Events may arrive either as the bare payload or wrapped as { payload }.
function unwrap(payload: unknown): unknown {
  if (payload && typeof payload === 'object' && !Array.isArray(payload) && 'payload' in payload) {
    return (payload as { payload: unknown }).payload;
  }
  return payload;
}

/** Subscribes to a shell event; the returned function ends the subscription. */
export async function listen(name: string, handler: (payload: unknown) => void): Promise<Unlisten> {
  const bridge = typeof window !== 'undefined' ? window.__CORVEX__ : undefined;
  if (!bridge) return () => {};
  const off = await bridge.listen(name, (p) => handler(unwrap(p)));
  return typeof off === 'function' ? off : () => {};
}

/** Subscribes and hands back a synchronous unsubscribe that also works before subscribing finished. */
export function listenNow(name: string, handler: (payload: unknown) => void): Unlisten {
  let off: Unlisten | null = null;
  let ended = false;
  listen(name, handler).then(
    (u) => {
      if (ended) u();
      else off = u;
    },
    () => {},
  );
  return () => {
    ended = true;
    off?.();
  };
}

/** Links the program was launched with (desktop deep links). */
export async function launchDeepLinks(): Promise<string[]> {
  const list = await invoke<unknown>('deep_link_get_current');
  if (Array.isArray(list)) return list.filter((x): x is string => typeof x === 'string');
  if (typeof list === 'string') return [list];
  return [];
}

/** Shows, un-minimises and focuses the main window. */
export async function bringWindowForward(): Promise<void> {
  await invoke('window_bring_forward');
}

export async function appVersion(): Promise<string | null> {
  const v = await invoke<unknown>('app_version');
  return typeof v === 'string' ? v : null;
}

export async function openExternal(url: string): Promise<void> {
  await invoke('open_external', { url });
}

import { useSyncExternalStore } from 'react';
import { getStoredTokens, isSignedIn, onTokensChanged, onUserChanged, type TokenRecord } from './session';

let version = 0;
const bump = new Set<() => void>();
onTokensChanged(() => {
  version += 1;
  for (const fn of [...bump]) fn();
});

function subscribe(fn: () => void): () => void {
  bump.add(fn);
  return () => bump.delete(fn);
}

/** Re-renders on every token change; answers the change counter. */
export function useTokenVersion(): number {
  return useSyncExternalStore(subscribe, () => version);
}

export function useStoredTokens(): TokenRecord | null {
  useTokenVersion();
  return getStoredTokens();
}

/** Whether the user is signed in, re-read on every token change. */
export function useSignedIn(): boolean {
  useTokenVersion();
  return isSignedIn();
}

let userVersion = 0;
const userBump = new Set<() => void>();
onUserChanged(() => {
  userVersion += 1;
  for (const fn of [...userBump]) fn();
});

/** Counter increased on every change of the signed-in user key. */
export function useUserVersion(): number {
  return useSyncExternalStore(
    (fn) => {
      userBump.add(fn);
      return () => userBump.delete(fn);
    },
    () => userVersion,
  );
}

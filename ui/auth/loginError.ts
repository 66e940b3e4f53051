// The sign-in screen's error line outlives the screen: a refused publication rolls the tokens back
// after the workspace replaced the screen, and the re-created screen must still show why.
import { useSyncExternalStore } from 'react';

let text = '';
const subs = new Set<() => void>();

export function setLoginError(next: string): void {
  text = next;
  for (const fn of [...subs]) fn();
}

export function useLoginError(): string {
  return useSyncExternalStore(
    (fn) => {
      subs.add(fn);
      return () => subs.delete(fn);
    },
    () => text,
  );
}

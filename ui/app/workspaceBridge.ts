// Lets code outside the signed-in workspace (business links, the desktop listener) open a tab in it.
import { kBusinessDestinationKey } from './businessLinks';

type Opener = (path: string, title?: string) => void;
let opener: Opener | null = null;

/** Called by the workspace while it is mounted; returns the unregister function. */
export function registerTabOpener(fn: Opener): () => void {
  opener = fn;
  return () => {
    if (opener === fn) opener = null;
  };
}

export function openTab(path: string, title?: string): boolean {
  if (!opener) return false;
  opener(path, title);
  return true;
}

export function storePendingDestination(path: string): void {
  try {
    window.sessionStorage.setItem(kBusinessDestinationKey, path);
  } catch {
    // the link is lost when storage is unusable
  }
}

/** Removes and returns a business path that waited for sign-in. */
export function takePendingDestination(): string | null {
  try {
    const v = window.sessionStorage.getItem(kBusinessDestinationKey);
    if (v != null) window.sessionStorage.removeItem(kBusinessDestinationKey);
    return v;
  } catch {
    return null;
  }
}

// Opens the business view for links handed over by the desktop's deep-link channel, both those the
// program was launched with and those arriving later.
import { useEffect } from 'react';
import { isSignedIn } from '../auth/session';
import { bringWindowForward, inShell, launchDeepLinks, listenNow } from '../core/shell';
import { businessLinkPath } from './businessLinks';
import { openTab, storePendingDestination } from './workspaceBridge';

export function handleBusinessLinks(links: readonly unknown[]): void {
  for (const link of links) {
    if (typeof link !== 'string') continue;
    const path = businessLinkPath(link);
    if (!path) continue;
    void bringWindowForward().catch(() => {});
    if (isSignedIn() && openTab(path)) continue;
    storePendingDestination(path);
  }
}

function asList(payload: unknown): unknown[] {
  return Array.isArray(payload) ? payload : [payload];
}

// The launch links are taken once per page, not again when a change of user rebuilds the tree.
let launchLinksTaken = false;

export function BusinessLinkListener() {
  useEffect(() => {
    if (!inShell()) return;
    let alive = true;
    if (!launchLinksTaken) {
      launchLinksTaken = true;
      void launchDeepLinks()
        .then((links) => alive && handleBusinessLinks(links))
        .catch(() => {});
    }
    const off = listenNow('deep-link://new-url', (payload) => handleBusinessLinks(asList(payload)));
    return () => {
      alive = false;
      off();
    };
  }, []);
  return null;
}

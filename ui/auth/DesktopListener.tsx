// Collects what the shell queued before the page was ready (launcher hand-offs, single-sign-on
// results) and follows the events that bring more. Mounted for the page's whole life.
import { useEffect, useRef } from 'react';
import { useNavigate } from 'react-router';
import { inShell, invoke, listenNow } from '../core/shell';
import { redeemHandoff } from './renew';
import { isRedeemedSsoResult } from './signIn';

function texts(v: unknown): string[] {
  return Array.isArray(v) ? v.filter((x): x is string => typeof x === 'string') : [];
}

export function DesktopListener() {
  // The navigate function changes with every move; the subscriptions must not.
  const current = useNavigate();
  const navigateRef = useRef(current);
  navigateRef.current = current;

  useEffect(() => {
    if (!inShell()) return;
    let alive = true;
    const navigate = (to: string, opts?: { replace?: boolean }) => void navigateRef.current(to, opts);
    const goHome = () => {
      if (alive) navigate('/', { replace: true });
    };

    void (async () => {
      try {
        for (const ticket of texts(await invoke('take_pending_launcher_handoffs'))) {
          if (!alive) return;
          if (ticket && (await redeemHandoff(ticket))) goHome();
        }
      } catch {
        // nothing queued we can use
      }
    })();
    const offHandoff = listenNow('launcher-handoff', (payload) => {
      const ticket = typeof payload === 'string' ? payload : '';
      if (ticket) void redeemHandoff(ticket).then((ok) => ok && goHome());
    });

    void (async () => {
      try {
        for (const query of texts(await invoke('take_pending_sso_results'))) {
          if (alive && query && !isRedeemedSsoResult(query)) navigate('/sso/result?' + query);
        }
      } catch {
        // nothing queued we can use
      }
    })();
    const offSso = listenNow('sso-result', (payload) => {
      const query = typeof payload === 'string' ? payload : '';
      if (alive && !isRedeemedSsoResult(query)) navigate(query ? '/sso/result?' + query : '/sso/result');
    });

    return () => {
      alive = false;
      offHandoff();
      offSso();
    };
  }, []);

  return null;
}

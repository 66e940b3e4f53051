// Where single sign-on comes back: exchanges the ticket for tokens and reloads signed in.
import { useEffect, useMemo, useState } from 'react';
import { useLocation } from 'react-router';
import { loadAsNewPage } from '../app/pageLoad';
import { storeTokensWithRollback } from './session';
import { exchangeSsoTicket } from './signIn';

export const kSsoFailed = 'SSO 登录失败';
export const kSsoLinked = '账号已关联,可返回继续使用';
const kReloadDelayMs = 50;

type View =
  | { kind: 'processing' }
  | { kind: 'success'; message: string; back?: string }
  | { kind: 'error'; message: string; email?: string };

function usePrefersDark(): boolean {
  const query = '(prefers-color-scheme: dark)';
  const [dark, setDark] = useState(() => typeof window.matchMedia === 'function' && window.matchMedia(query).matches);
  useEffect(() => {
    if (typeof window.matchMedia !== 'function') return;
    const mq = window.matchMedia(query);
    const on = () => setDark(mq.matches);
    mq.addEventListener?.('change', on);
    return () => mq.removeEventListener?.('change', on);
  }, []);
  return dark;
}

export function SsoResultScreen() {
  const location = useLocation();
  const params = useMemo(() => new URLSearchParams(location.search), [location.search]);
  const ok = params.get('ok') === '1';
  const ticket = params.get('ticket') ?? '';
  const reason = params.get('reason') ?? '';
  const email = params.get('email') ?? '';
  const returnTo = params.get('returnTo') || '/';

  const initial: View =
    ok && !ticket && reason === 'linked'
      ? { kind: 'success', message: kSsoLinked, back: returnTo }
      : !ok || !ticket
        ? { kind: 'error', message: kSsoFailed, email: email || undefined }
        : { kind: 'processing' };
  const [view, setView] = useState<View>(initial);
  const dark = usePrefersDark();

  useEffect(() => {
    setView(initial);
    if (initial.kind !== 'processing') return;
    let shown = true;
    void (async () => {
      let outcome;
      try {
        outcome = await exchangeSsoTicket(ticket);
      } catch (e) {
        if (shown) setView({ kind: 'error', message: e instanceof Error ? e.message : String(e) });
        return;
      }
      try {
        await storeTokensWithRollback(outcome.record, outcome.email);
      } catch (e) {
        // The shell refused to publish: the tokens were rolled back; say so rather than wait forever.
        if (shown) setView({ kind: 'error', message: e instanceof Error ? e.message : String(e) });
        return;
      }
      if (shown) setView({ kind: 'success', message: '登录成功' });
      const target = outcome.enterpriseId ? '/' : returnTo || '/';
      setTimeout(() => loadAsNewPage(target), kReloadDelayMs);
    })();
    return () => {
      shown = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [location.search]);

  const colors = dark
    ? { background: 'linear-gradient(135deg, #0f0e17, #1a1825)', text: '#e8e6f0', error: '#fca5a5', success: '#86efac' }
    : { background: '#f4f6fa', text: '#1a1d27', error: '#dc2626', success: '#16a34a' };

  return (
    <div
      style={{
        minHeight: '100vh',
        display: 'flex',
        alignItems: 'center',
        justifyContent: 'center',
        background: colors.background,
        color: colors.text,
        padding: 24,
        boxSizing: 'border-box',
      }}
    >
      <div style={{ textAlign: 'center', maxWidth: 420 }} role="status">
        {view.kind === 'processing' && <p>正在完成 SSO 登录...</p>}
        {view.kind === 'success' && (
          <>
            <p style={{ color: colors.success, fontSize: 18, fontWeight: 600 }}>{view.message}</p>
            {view.back != null && (
              <button type="button" onClick={() => loadAsNewPage(view.back ?? '/')}>
                返回
              </button>
            )}
          </>
        )}
        {view.kind === 'error' && (
          <>
            <p style={{ color: colors.error, fontSize: 18, fontWeight: 600 }}>{view.message}</p>
            {view.email && <p>{view.email}</p>}
            <button type="button" onClick={() => loadAsNewPage('/login')}>
              返回登录
            </button>
          </>
        )}
      </div>
    </div>
  );
}

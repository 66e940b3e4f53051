// Wraps the whole page: nothing of the signed-in page shows until the server confirmed that the
// account may use this product. Rechecks every 60 s and whenever the window gains focus.
import { Button, Space } from 'antd';
import { type ReactNode, useEffect, useRef, useState } from 'react';
import { checkProductAccess } from './access';
import { currentIdentity, followShellEvents, getScopes, resynchronise, signOut } from './session';
import { useSignedIn, useTokenVersion } from './useSession';

export const kRecheckMs = 60_000;

interface Result {
  key: string;
  allowed: boolean;
  error?: string;
}

export function AccessGate({ productId, children }: { productId: string; children: ReactNode }) {
  const [ready, setReady] = useState(false);
  const [trigger, setTrigger] = useState(0);
  const [result, setResult] = useState<Result | null>(null);
  const [busy, setBusy] = useState(false);
  // Changes with every store or clear of the tokens (the record itself is re-read each render).
  const tokens = useTokenVersion();
  const signedIn = useSignedIn();
  const seq = useRef(0);
  const key = JSON.stringify([productId, currentIdentity(), getScopes()]);

  useEffect(() => {
    let alive = true;
    resynchronise()
      .catch(() => false)
      .finally(() => {
        if (alive) setReady(true);
      });
    const unfollow = followShellEvents();
    return () => {
      alive = false;
      unfollow();
    };
  }, []);

  useEffect(() => {
    const recheck = () => setTrigger((n) => n + 1);
    const timer = setInterval(recheck, kRecheckMs);
    window.addEventListener('focus', recheck);
    return () => {
      clearInterval(timer);
      window.removeEventListener('focus', recheck);
    };
  }, []);

  useEffect(() => {
    if (!ready || !signedIn) return;
    const mine = ++seq.current;
    void checkProductAccess(productId).then((r) => {
      if (mine === seq.current) setResult({ key, ...r });
    });
  }, [productId, tokens, key, ready, signedIn, trigger]);

  if (ready && !signedIn) return <>{children}</>;
  const current = result && result.key === key ? result : null;
  if (ready && current?.allowed) return <>{children}</>;
  const refusal = current && !current.allowed ? current.error ?? '' : null;

  const leave = async () => {
    setBusy(true);
    try {
      await signOut('/login');
    } catch (e) {
      setResult({ key, allowed: false, error: e instanceof Error ? e.message : String(e) });
    } finally {
      setBusy(false);
    }
  };

  return (
    <div
      style={{
        minHeight: '100vh',
        display: 'flex',
        alignItems: 'center',
        justifyContent: 'center',
        padding: 24,
        boxSizing: 'border-box',
      }}
    >
      <div role="status" style={{ maxWidth: 480, width: '100%', textAlign: 'center' }}>
        {refusal == null ? (
          <>
            <h2>正在验证应用授权</h2>
            <p>请稍候…</p>
          </>
        ) : (
          <>
            <h2>无法进入此应用</h2>
            <p>{refusal}</p>
            <Space>
              <Button type="primary" onClick={() => setTrigger((n) => n + 1)}>
                重新检查
              </Button>
              <Button loading={busy} onClick={() => void leave()}>
                退出当前账号
              </Button>
            </Space>
          </>
        )}
      </div>
    </div>
  );
}

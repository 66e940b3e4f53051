// The signed-in area. For now a plain frame: a top bar with the user's name and sign-out, and one
// tab holding the workspace routes; the tabbed workspace with its navigation rail replaces it.
import { LogoutOutlined, UserOutlined } from '@ant-design/icons';
import { App as AntApp, Button, Space } from 'antd';
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Route, Routes, useNavigate } from 'react-router';
import { getDisplayName, signOut } from '../auth/session';
import { kWorkspaceRoutes } from './routes';
import { TabRouter } from './TabRouter';
import { openTab, registerTabOpener, takePendingDestination } from './workspaceBridge';

export const kInitialTabPath = '/dashboard';

function TabContent() {
  const navigate = useNavigate();
  useEffect(() => registerTabOpener((path) => void navigate(path)), [navigate]);
  return (
    <Routes>
      {kWorkspaceRoutes.map((r) => (
        <Route key={r.path} path={r.path} element={r.element} />
      ))}
    </Routes>
  );
}

export function Workspace() {
  const { t } = useTranslation('auth');
  const { message } = AntApp.useApp();
  const [leaving, setLeaving] = useState(false);

  useEffect(() => {
    const pending = takePendingDestination();
    if (pending) openTab(pending);
  }, []);

  const leave = async () => {
    setLeaving(true);
    try {
      await signOut('/login');
    } catch (e) {
      void message.error(`退出失败，请重试: ${e instanceof Error ? e.message : String(e)}`);
    } finally {
      setLeaving(false);
    }
  };

  return (
    <div style={{ display: 'flex', flexDirection: 'column', height: '100vh' }}>
      <header
        style={{
          height: 48,
          flex: '0 0 48px',
          display: 'flex',
          alignItems: 'center',
          justifyContent: 'space-between',
          padding: '0 16px',
          borderBottom: '1px solid #e5e7eb',
          background: 'var(--cx-tint, #ECF3EF)',
        }}
      >
        <strong style={{ color: 'var(--cx-identity, #477969)' }}>Corvex Supply</strong>
        <Space>
          <span data-testid="user-name">
            <UserOutlined /> {getDisplayName()}
          </span>
          <Button size="small" icon={<LogoutOutlined />} loading={leaving} onClick={() => void leave()}>
            {t('logout.button', { ns: 'auth', defaultValue: '退出登录' })}
          </Button>
        </Space>
      </header>
      <main style={{ flex: 1, overflow: 'auto', padding: 24 }}>
        <TabRouter initialPath={kInitialTabPath}>
          <TabContent />
        </TabRouter>
      </main>
    </div>
  );
}

// The page from the outside in: access gate, rebuild layer, query cache, theme, component library,
// the application under the loading fallback, and the toast area.
import { QueryClientProvider } from '@tanstack/react-query';
import { App as AntApp } from 'antd';
import enUS from 'antd/locale/en_US';
import zhCN from 'antd/locale/zh_CN';
import { Suspense, useEffect, useState, type ReactNode } from 'react';
import { I18nextProvider } from 'react-i18next';
import { MemoryRouter } from 'react-router';
import type { i18n as I18n } from 'i18next';
import { AccessGate } from '../auth/AccessGate';
import { RebuildLayer } from '../auth/RebuildLayer';
import { createQueryClient } from '../core/queryClient';
import { App } from './App';
import { ThemedConfigProvider } from './frame/themeService';

export function LoadingFallback() {
  return (
    <div
      style={{
        height: '100vh',
        display: 'flex',
        alignItems: 'center',
        justifyContent: 'center',
        background: '#0a1f12',
        color: '#fff',
      }}
    >
      加载中...
    </div>
  );
}

function QueryCache({ children }: { children: ReactNode }) {
  const [client] = useState(createQueryClient);
  useEffect(() => () => client.clear(), [client]);
  return <QueryClientProvider client={client}>{children}</QueryClientProvider>;
}

// The boot path is used by the first router only; a rebuild for another user starts at "/".
let bootPath: string | null = null;
function takeStartPath(): string {
  const p = bootPath ?? '/';
  bootPath = null;
  return p;
}

function AppRouter() {
  const [start] = useState(takeStartPath);
  return (
    <MemoryRouter initialEntries={[start]}>
      <App />
    </MemoryRouter>
  );
}

export function Root({ i18n, productId, startPath }: { i18n: I18n; productId: string; startPath: string }) {
  if (bootPath === null && startPath !== '/') bootPath = startPath;
  const locale = i18n.language === 'en-US' ? enUS : zhCN;
  return (
    <I18nextProvider i18n={i18n}>
      <AccessGate productId={productId}>
        <RebuildLayer>
          <QueryCache>
            <ThemedConfigProvider locale={locale}>
              <AntApp message={{ top: 16 }} notification={{ placement: 'topRight' }}>
                <Suspense fallback={<LoadingFallback />}>
                  <AppRouter />
                </Suspense>
              </AntApp>
            </ThemedConfigProvider>
          </QueryCache>
        </RebuildLayer>
      </AccessGate>
    </I18nextProvider>
  );
}

// The page from the outside in: access gate, rebuild layer, query cache, theme, component library,
// the application under the loading fallback, and the toast area.
import { QueryClientProvider } from '@tanstack/react-query';
import { App as AntApp } from 'antd';
import enUS from 'antd/locale/en_US';
import zhCN from 'antd/locale/zh_CN';
import { Suspense, useEffect, useState, type ReactNode } from 'react';
import { I18nextProvider, useTranslation } from 'react-i18next';
import { MemoryRouter } from 'react-router';
import type { i18n as I18n } from 'i18next';
import { AccessGate } from '../auth/AccessGate';
import { RebuildLayer } from '../auth/RebuildLayer';
import { kNamespaces } from '../core/i18n';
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
let bootPathGiven = false;
function takeStartPath(): string {
  const p = bootPath ?? '/';
  bootPath = null;
  return p;
}

function AppRouter() {
  // Suspends (showing the loading fallback) until all nine namespaces are in. Waiting here, before
  // the router exists, matters: the router's own moves run as transitions, which would keep the
  // previous, empty screen instead of showing the fallback.
  useTranslation([...kNamespaces]);
  const [start] = useState(takeStartPath);
  return (
    <MemoryRouter initialEntries={[start]}>
      <App />
    </MemoryRouter>
  );
}

export function Root({ i18n, productId, startPath }: { i18n: I18n; productId: string; startPath: string }) {
  if (!bootPathGiven) {
    bootPathGiven = true;
    bootPath = startPath;
  }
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

// The page from the outside in: access gate, rebuild layer, theme, component library,
// the application under the loading fallback, and the toast area.
import { App as AntApp } from 'antd';
import enUS from 'antd/es/locale/en_US';
import zhCN from 'antd/es/locale/zh_CN';
import { Suspense, useEffect, useState } from 'react';
import { I18nextProvider, useTranslation } from 'react-i18next';
import { MemoryRouter } from 'react-router';
import type { i18n as I18n } from 'i18next';
import { AccessGate } from '../auth/AccessGate';
import { RebuildLayer } from '../auth/RebuildLayer';
import { kBootNamespaces } from '../core/i18n';
import { App } from './App';
import { LoadingFallback } from './LoadingFallback';
import { ThemedConfigProvider } from './frame/themeService';

// The boot path is used by the first router only; a rebuild for another user starts at "/".
let bootPath: string | null = null;
let bootPathGiven = false;
function startPath(): string {
  return bootPath ?? '/';
}

function AppRouter() {
  // Suspends (showing the loading fallback) until the namespaces of the sign-in screen are in; the
  // workspace and its screens wait for theirs. Waiting here, before the router exists, matters: the
  // router's own moves run as transitions, which would keep the previous, empty screen instead of
  // showing the fallback.
  useTranslation([...kBootNamespaces]);
  // Given up only once the router has been shown: a render that suspends below (a screen still on
  // its way) may be thrown away and started again, and must find the same start path.
  const [start] = useState(startPath);
  useEffect(() => {
    bootPath = null;
  }, []);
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
          <ThemedConfigProvider locale={locale}>
            <AntApp message={{ top: 16 }} notification={{ placement: 'topRight' }}>
              <Suspense fallback={<LoadingFallback />}>
                <AppRouter />
              </Suspense>
            </AntApp>
          </ThemedConfigProvider>
        </RebuildLayer>
      </AccessGate>
    </I18nextProvider>
  );
}

export { LoadingFallback };

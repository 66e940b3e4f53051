// Renders a piece of the page with real translations (read from ui/locales) for component tests.
import { render } from '@testing-library/react';
import i18next from 'i18next';
import fs from 'node:fs';
import path from 'node:path';
import type { ReactElement } from 'react';
import { I18nextProvider, initReactI18next } from 'react-i18next';
import { MemoryRouter, Route, Routes } from 'react-router';
import { kNamespaces } from '../i18n';

function resources(lng: string) {
  return Object.fromEntries(
    kNamespaces.map((ns) => [ns, JSON.parse(fs.readFileSync(path.join('locales', lng, `${ns}.json`), 'utf8'))]),
  );
}

export function testI18n(lng = 'zh-CN') {
  const inst = i18next.createInstance();
  void inst.use(initReactI18next).init({
    lng,
    fallbackLng: 'zh-CN',
    ns: [...kNamespaces],
    defaultNS: 'supply-common',
    resources: { 'zh-CN': resources('zh-CN'), 'en-US': resources('en-US') },
    interpolation: { escapeValue: false },
    react: { useSuspense: false },
    initAsync: false,
  });
  return inst;
}

/** Renders `element` at `path` inside a router that also shows where navigation went. */
export function renderAt(element: ReactElement, path = '/', routePath = '*') {
  return render(
    <I18nextProvider i18n={testI18n()}>
      <MemoryRouter initialEntries={[path]}>
        <Routes>
          <Route path={routePath} element={element} />
          <Route path="/" element={<div data-testid="home" />} />
        </Routes>
      </MemoryRouter>
    </I18nextProvider>,
  );
}

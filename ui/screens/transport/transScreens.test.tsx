import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { App as AntApp, ConfigProvider } from 'antd';
import type { ReactElement } from 'react';
import { I18nextProvider } from 'react-i18next';
import { MemoryRouter } from 'react-router';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../../core/api';
import { resetSessionForTests, storeTokens } from '../../auth/session';
import { jwt } from '../../core/testing/fakeShell';
import { testI18n } from '../../core/testing/render';

type Handler = (url: string, init?: RequestInit) => unknown;
let handler: Handler = () => [];
const calls: { url: string; method: string; body: unknown }[] = [];

vi.mock('../../core/api', async (importOriginal) => {
  const real = await importOriginal<typeof import('../../core/api')>();
  return {
    ...real,
    apiRequest: async (url: string, init?: RequestInit) => {
      calls.push({ url, method: init?.method ?? 'GET', body: init?.body ? JSON.parse(String(init.body)) : undefined });
      return handler(url, init);
    },
  };
});

const { TransRatesScreen } = await import('./TransRatesScreen');
const { TransChannelsScreen } = await import('./TransChannelsScreen');

function show(el: ReactElement) {
  return render(
    <I18nextProvider i18n={testI18n()}>
      <MemoryRouter>
        <ConfigProvider button={{ autoInsertSpace: false }}>
          <AntApp>{el}</AntApp>
        </ConfigProvider>
      </MemoryRouter>
    </I18nextProvider>,
  );
}

const kChannels = [
  { id: 'ch1', channelName: '美西海运', channelCode: 'US-SEA', companyId: 'co1', companyName: '甲物流', shipMethod: 'sea' },
  { id: 'ch2', channelName: '欧洲空派', channelCode: 'EU-AIR', companyId: 'co2', companyName: '乙物流', shipMethod: 'air' },
];

beforeEach(() => {
  calls.length = 0;
  resetSessionForTests();
  const scopes = ['supply:ship:read', 'supply:ship:write'];
  storeTokens({ accessToken: jwt({ sub: 'u1', scopes }), refreshToken: 'rt', idToken: '', expiresAt: Date.now() + 3600_000, orgId: 'o1', scopes }, null, false);
});

async function chooseCalculatorChannel(label: string) {
  const card = (await screen.findByText('运费计算器')).closest('.ant-card') as HTMLElement;
  const box = card.querySelector('[aria-label="渠道"]') as HTMLElement;
  fireEvent.mouseDown(box);
  fireEvent.click(await screen.findByTitle(label));
  return card;
}

describe('freight calculator', () => {
  it('sends the channel with 0 for an empty weight, and shows the server figures and the tier it used', async () => {
    handler = (url) => {
      if (url.startsWith('/supply/ship/channels')) return kChannels;
      if (url.startsWith('/supply/ship/transdetails')) return [{ id: 't2', channelId: 'ch1', minWeightKg: 20, firstWeightFee: 50, currency: 'USD' }];
      if (url.startsWith('/supply/ship/calc-freight')) return { freight: 41.67, currency: 'USD', chargeableWeight: 33.33, transdetailId: 't2', breakdown: '首重 50' };
      return [];
    };
    show(<TransRatesScreen />);
    const card = await chooseCalculatorChannel('美西海运 (甲物流)');
    fireEvent.change(card.querySelector('[aria-label="体积(m³)"]') as HTMLElement, { target: { value: ' 0.2 ' } });
    fireEvent.click(screen.getByRole('button', { name: /计算运费/ }));
    await screen.findByText('运费:41.67 USD');
    const calc = calls.find((c) => c.url.startsWith('/supply/ship/calc-freight'))!;
    const q = new URL(calc.url, 'http://x').searchParams;
    expect(Object.fromEntries(q)).toEqual({ channelId: 'ch1', weightKg: '0', volumeM3: '0.2' });
    expect(screen.getByText('计费重量:33.33 kg')).toBeTruthy();
    expect(screen.getByText('计价阶梯:重量 20 ~ ∞ kg,体积 0 ~ ∞ m³')).toBeTruthy();
    expect(screen.getByText('首重 50')).toBeTruthy();
  });

  it.each([
    ['no channel', false, '', '', '请选择渠道'],
    ['neither weight nor volume', true, '  ', '', '请至少输入重量或体积'],
  ])('refuses %s without asking the server', async (_, pick, weight, volume, text) => {
    handler = (url) => (url.startsWith('/supply/ship/channels') ? kChannels : []);
    show(<TransRatesScreen />);
    const card = pick ? await chooseCalculatorChannel('欧洲空派 (乙物流)') : ((await screen.findByText('运费计算器')).closest('.ant-card') as HTMLElement);
    fireEvent.change(card.querySelector('[aria-label="重量(kg)"]') as HTMLElement, { target: { value: weight } });
    fireEvent.change(card.querySelector('[aria-label="体积(m³)"]') as HTMLElement, { target: { value: volume } });
    fireEvent.click(screen.getByRole('button', { name: /计算运费/ }));
    expect((await screen.findByRole('alert')).textContent).toBe(text);
    expect(calls.some((c) => c.url.startsWith('/supply/ship/calc-freight'))).toBe(false);
  });

  it('reports the server refusal with its message', async () => {
    handler = (url) => {
      if (url.startsWith('/supply/ship/channels')) return kChannels;
      if (url.startsWith('/supply/ship/calc-freight')) throw new ApiError('HTTP 400', 400, { message: '没有适用的运费阶梯' });
      return [];
    };
    show(<TransRatesScreen />);
    const card = await chooseCalculatorChannel('美西海运 (甲物流)');
    fireEvent.change(card.querySelector('[aria-label="重量(kg)"]') as HTMLElement, { target: { value: '999' } });
    fireEvent.click(screen.getByRole('button', { name: /计算运费/ }));
    await screen.findByText('计算失败: 没有适用的运费阶梯');
  });
});

describe('channels list', () => {
  it('loads every channel in one call and filters on the page; a failed load keeps a red band', async () => {
    handler = (url) => {
      if (url === '/supply/ship/channels') return { rows: kChannels };
      if (url.startsWith('/supply/ship/companies/list')) throw new ApiError('HTTP 500', 500);
      return [];
    };
    show(<TransChannelsScreen />);
    await screen.findByText('美西海运');
    expect(screen.getByText('欧洲空派')).toBeTruthy();
    expect(calls.filter((c) => c.url.startsWith('/supply/ship/channels')).map((c) => c.url)).toEqual(['/supply/ship/channels']);
    await waitFor(() => expect(document.querySelector('.ant-alert-error')?.textContent).toContain('load failed: 500'));

    const search = screen.getByLabelText('搜索渠道名称 / 编码');
    fireEvent.change(search, { target: { value: 'eu-' } });
    fireEvent.keyDown(search, { key: 'Enter', code: 'Enter', keyCode: 13 });
    await waitFor(() => expect(screen.queryByText('美西海运')).toBeNull());
    expect(screen.getByText('欧洲空派')).toBeTruthy();
  });
});

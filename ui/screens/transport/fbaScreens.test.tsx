import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { App as AntApp, ConfigProvider } from 'antd';
import type { ReactNode } from 'react';
import { I18nextProvider } from 'react-i18next';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { resetSessionForTests, storeTokens } from '../../auth/session';
import type { ConfirmRequest } from '../../core/components/dialogs';
import { jwt } from '../../core/testing/fakeShell';
import { testI18n } from '../../core/testing/render';

type Handler = (url: string, init?: RequestInit) => Response | Promise<Response>;
const calls: { url: string; method: string; body: unknown }[] = [];
let handler: Handler = () => json([]);
const confirms: ConfirmRequest[] = [];
let confirmAnswer = true;

vi.mock('../../core/api', async (importOriginal) => {
  const real = await importOriginal<typeof import('../../core/api')>();
  return {
    ...real,
    apiFetch: async (url: string, init?: RequestInit) => {
      calls.push({ url, method: init?.method ?? 'GET', body: init?.body ? JSON.parse(String(init.body)) : undefined });
      return handler(url, init);
    },
  };
});
vi.mock('../../core/components/dialogs', async (importOriginal) => {
  const real = await importOriginal<typeof import('../../core/components/dialogs')>();
  return {
    ...real,
    confirmDialog: async (req: ConfirmRequest) => {
      confirms.push(req);
      return confirmAnswer;
    },
  };
});

const { FbaExtendedScreen } = await import('./FbaExtendedScreen');
const { FbaDashboardScreen } = await import('./FbaDashboardScreen');
const { FbaLandedCostScreen } = await import('./FbaLandedCostScreen');

const json = (v: unknown, status = 200) => new Response(JSON.stringify(v), { status, headers: { 'Content-Type': 'application/json' } });
const kAll = ['launcher:supply:read', 'supply:ship:read', 'supply:ship:write', 'supply:ship:act'];
const writes = () => calls.filter((c) => c.method !== 'GET');

function show(node: ReactNode) {
  return render(
    <I18nextProvider i18n={testI18n()}>
      <ConfigProvider button={{ autoInsertSpace: false }}>
        <AntApp>{node}</AntApp>
      </ConfigProvider>
    </I18nextProvider>,
  );
}

beforeEach(() => {
  calls.length = 0;
  confirms.length = 0;
  confirmAnswer = true;
  resetSessionForTests();
  storeTokens({ accessToken: jwt({ sub: 'u1', scopes: kAll }), refreshToken: 'rt', idToken: '', expiresAt: Date.now() + 3600_000, orgId: 'o1', scopes: kAll }, null, false);
});
afterEach(() => {
  handler = () => json([]);
  resetSessionForTests();
});

describe('extended programmes', () => {
  it.each([
    ['移除入库单', '/supply/fba-extended/removals', { orderNo: 'RM-1', skuCode: 'SKU-1' }],
    ['AWD 卫星仓', '/supply/fba-extended/awd', { shipmentNo: 'RM-1', remark: 'SKU-1' }],
    ['VC 货件', '/supply/fba-extended/vc', { orderNo: 'RM-1', remark: 'SKU-1' }],
  ])('the %s tab sends its fields', async (tabLabel, path, body) => {
    handler = (_url, init) => (init?.method === 'POST' ? json({ id: 'n1' }, 201) : json([]));
    show(<FbaExtendedScreen />);
    fireEvent.click(screen.getByRole('tab', { name: tabLabel }));
    await waitFor(() => expect(calls.some((c) => c.url.startsWith(path))).toBe(true));
    fireEvent.change(screen.getByLabelText('单号/货件号'), { target: { value: ' RM-1 ' } });
    fireEvent.change(screen.getByLabelText('SKU / 备注'), { target: { value: 'SKU-1' } });
    fireEvent.click(screen.getByRole('button', { name: /新增/ }));
    await waitFor(() => expect(writes()).toEqual([{ url: path, method: 'POST', body }]));
    // Cleared and reloaded.
    await waitFor(() => expect((screen.getByLabelText('单号/货件号') as HTMLInputElement).value).toBe(''));
    expect(calls.filter((c) => c.method === 'GET' && c.url.startsWith(path)).length).toBeGreaterThanOrEqual(2);
  });

  it('refuses an empty first field and shows the server message of a failed create', async () => {
    handler = (_url, init) => (init?.method === 'POST' ? json({ message: '单号重复' }, 409) : json([]));
    show(<FbaExtendedScreen />);
    fireEvent.click(screen.getByRole('button', { name: /新增/ }));
    expect(await screen.findByText('请填写单号/货件号/标题')).toBeTruthy();
    expect(writes()).toEqual([]);
    fireEvent.change(screen.getByLabelText('单号/货件号'), { target: { value: 'RM-9' } });
    fireEvent.click(screen.getByRole('button', { name: /新增/ }));
    expect(await screen.findByText('单号重复')).toBeTruthy();
  });

  it('asks before deleting; declined sends nothing, a failure without a message shows the status', async () => {
    handler = (_url, init) => (init?.method === 'DELETE' ? new Response('', { status: 500 }) : json([{ id: 'r1', orderNo: 'RM-7', status: 'pending' }]));
    show(<FbaExtendedScreen />);
    const cell = await screen.findByText('RM-7');
    const row = cell.closest('tr')!;
    expect(within(row).getByText('pending')).toBeTruthy();
    confirmAnswer = false;
    fireEvent.click(within(row).getByRole('button', { name: '删除' }));
    await waitFor(() => expect(confirms).toHaveLength(1));
    expect(confirms[0].kind).toBe('danger');
    expect(writes()).toEqual([]);
    confirmAnswer = true;
    fireEvent.click(within(row).getByRole('button', { name: '删除' }));
    expect(await screen.findByText('删除失败: 500')).toBeTruthy();
    expect(writes()).toEqual([{ url: '/supply/fba-extended/removals/r1', method: 'DELETE', body: undefined }]);
  });
});

describe('dashboard', () => {
  const reply = (totalCost: number) =>
    json({
      summary: { planTotal: 1200, shipmentTotal: 3, inTransitCount: 1, totalCost, planByStatus: { submitted: 2 }, shipmentByStatus: { in_transit: 1, odd: 2 } },
      inTransit: [],
    });

  it('labels plan statuses with the plan labels, shows the cost only above 0', async () => {
    handler = () => reply(1234.567);
    const { unmount } = show(<FbaDashboardScreen />);
    expect(await screen.findByText('计划·已提交: 2')).toBeTruthy();
    expect(screen.getByText('货件·在途: 1')).toBeTruthy();
    expect(screen.getByText('货件·odd: 2')).toBeTruthy();
    expect(screen.getByText('1,200')).toBeTruthy();
    expect(screen.getByText('头程总成本 1,234.57')).toBeTruthy();
    expect(screen.getByText('暂无在途货件。')).toBeTruthy();
    unmount();
    handler = () => reply(0);
    show(<FbaDashboardScreen />);
    await screen.findByText('计划·已提交: 2');
    expect(screen.queryByText(/头程总成本/)).toBeNull();
  });

  it('shows a failed load with its status', async () => {
    handler = () => new Response('', { status: 503 });
    show(<FbaDashboardScreen />);
    expect(await screen.findByText('加载失败: 503')).toBeTruthy();
  });
});

describe('landed cost', () => {
  it('refuses a non-number, asks a destructive question, then posts and clears', async () => {
    handler = (_url, init) => (init?.method === 'POST' ? json({ id: 'a1' }, 201) : json([]));
    show(<FbaLandedCostScreen />);
    fireEvent.change(screen.getByLabelText('货件 ID'), { target: { value: 's1' } });
    fireEvent.change(screen.getByLabelText('杂费'), { target: { value: 'abc' } });
    fireEvent.click(screen.getByRole('button', { name: '分摊' }));
    expect(await screen.findByText('杂费须为数字: abc')).toBeTruthy();
    expect(confirms).toEqual([]);
    fireEvent.change(screen.getByLabelText('杂费'), { target: { value: '' } });
    fireEvent.change(screen.getByLabelText('运费'), { target: { value: '80' } });
    confirmAnswer = false;
    fireEvent.click(screen.getByRole('button', { name: '分摊' }));
    await waitFor(() => expect(confirms).toHaveLength(1));
    expect(confirms[0].kind).toBe('destructive');
    expect(writes()).toEqual([]);
    confirmAnswer = true;
    fireEvent.click(screen.getByRole('button', { name: '分摊' }));
    await waitFor(() => expect(writes()).toEqual([{ url: '/supply/fba-inbound/allocate-cost', method: 'POST', body: { shipmentId: 's1', freight: 80, customs: 0, misc: 0 } }]));
    await waitFor(() => expect((screen.getByLabelText('货件 ID') as HTMLInputElement).value).toBe(''));
  });

  it('shows the server message of a refused allocation, else the status', async () => {
    let message: string | undefined = '货件 X 没有明细件数，无法分摊';
    handler = (_url, init) => (init?.method === 'POST' ? json(message ? { message } : {}, 409) : json([]));
    show(<FbaLandedCostScreen />);
    fireEvent.change(screen.getByLabelText('货件 ID'), { target: { value: 's1' } });
    fireEvent.change(screen.getByLabelText('运费'), { target: { value: '1' } });
    fireEvent.click(screen.getByRole('button', { name: '分摊' }));
    expect(await screen.findByText(message)).toBeTruthy();
    message = undefined;
    fireEvent.click(screen.getByRole('button', { name: '分摊' }));
    expect(await screen.findByText('分摊失败: 409')).toBeTruthy();
    // A refusal keeps what was typed.
    expect((screen.getByLabelText('货件 ID') as HTMLInputElement).value).toBe('s1');
  });
});

import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { App as AntApp } from 'antd';
import { useState } from 'react';
import { I18nextProvider } from 'react-i18next';
import { Link, useParams } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { testI18n } from '../../core/testing/render';
import { WorkspaceFrame } from './WorkspaceFrame';
import { useTabId, useWorkspace } from './workspaceContext';

function PlansScreen() {
  const [q, setQ] = useState('');
  return (
    <div>
      <input aria-label="筛选" value={q} onChange={(e) => setQ(e.target.value)} />
      <Link to="/purchase/plans/7">计划 7</Link>
    </div>
  );
}

function PlanDetail() {
  const { id } = useParams();
  return <div>计划详情 {id}</div>;
}

function Opener() {
  const ws = useWorkspace();
  const tabId = useTabId();
  return (
    <div>
      <button type="button" onClick={() => ws?.open('/purchase/plans')}>打开计划</button>
      <button type="button" onClick={() => ws?.updatePath(tabId!, '/purchase/plans/9')}>改到 9</button>
    </div>
  );
}

const routes = [
  { path: '/dashboard', element: <Opener /> },
  { path: '/purchase/plans', element: <PlansScreen /> },
  { path: '/purchase/plans/:id', element: <PlanDetail /> },
];

beforeEach(() => vi.stubGlobal('fetch', vi.fn(async () => Response.json({ count: 0 }))));
afterEach(() => vi.unstubAllGlobals());

function mount() {
  return render(
    <I18nextProvider i18n={testI18n()}>
      <AntApp>
        <WorkspaceFrame routes={routes} />
      </AntApp>
    </I18nextProvider>,
  );
}

const activeTab = () => screen.getByRole('tab', { selected: true });

describe('workspace frame', { timeout: 20_000 }, () => {
  it('keeps a hidden tab mounted with its input; moves inside a tab retitle it and light up its group', async () => {
    mount();
    expect(activeTab().textContent).toBe('dashboard');
    fireEvent.click(screen.getByText('打开计划'));
    await waitFor(() => expect(activeTab().textContent).toBe('采购计划'));
    fireEvent.change(screen.getByLabelText('筛选'), { target: { value: 'PO-2026' } });

    fireEvent.click(screen.getByRole('tab', { name: /dashboard/ }));
    expect(screen.getByLabelText('筛选', { selector: 'input' }).closest('[role=tabpanel]')!.hasAttribute('hidden')).toBe(true);
    fireEvent.click(screen.getByRole('tab', { name: /采购计划/ }));
    expect((screen.getByLabelText('筛选') as HTMLInputElement).value).toBe('PO-2026');

    fireEvent.click(screen.getByText('计划 7'));
    await waitFor(() => expect(activeTab().textContent).toBe('采购计划 · 7'));
    expect(activeTab().getAttribute('data-path')).toBe('/purchase/plans/7');
    expect(screen.getByTestId('breadcrumbs').textContent).toBe('采购›采购计划 · 7');
    expect(screen.getByRole('button', { name: '采购' }).getAttribute('data-active')).toBe('true');
    expect(screen.getAllByRole('tab')).toHaveLength(2);
  });

  it('update path from a screen moves that tab’s own history; closing the last tab leaves an empty strip', async () => {
    mount();
    fireEvent.click(screen.getByText('改到 9'));
    await waitFor(() => expect(screen.getByText('计划详情 9')).toBeTruthy());
    expect(activeTab().textContent).toBe('采购计划 · 9');
    fireEvent.click(screen.getByRole('button', { name: '关闭 采购计划 · 9' }));
    expect(screen.queryAllByRole('tab')).toHaveLength(0);
    expect(within(screen.getByTestId('breadcrumbs')).getByText('产品')).toBeTruthy();
  });
});

import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { App as AntApp, ConfigProvider } from 'antd';
import { I18nextProvider } from 'react-i18next';
import { describe, expect, it, vi } from 'vitest';
import { testI18n } from '../testing/render';
import { ResourceList, type ResourceListConfig, type ResourceRow } from './ResourceList';

interface Row extends ResourceRow {
  name: string;
  code: string;
}

const make = (n: number): Row[] => Array.from({ length: n }, (_, i) => ({ id: `r${i}`, name: i < 25 ? `apple ${i}` : `pear ${i}`, code: `C${i}` }));

function renderList(cfg: Partial<ResourceListConfig<Row>> & { list: ResourceListConfig<Row>['list'] }) {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  const config: ResourceListConfig<Row> = {
    title: '货代',
    queryKey: ['carriers'],
    columns: [
      { key: 'name', label: '名称' },
      { key: 'code', label: '编码' },
    ],
    ...cfg,
  };
  const utils = render(
    <I18nextProvider i18n={testI18n()}>
      <QueryClientProvider client={client}>
        <ConfigProvider button={{ autoInsertSpace: false }}>
          <AntApp>
            <ResourceList {...config} />
          </AntApp>
        </ConfigProvider>
      </QueryClientProvider>
    </I18nextProvider>,
  );
  return { client, ...utils };
}

const shownNames = () => [...document.querySelectorAll('tbody tr.ant-table-row')].map((r) => r.querySelector('td')?.textContent);

// Component-library tables are slow under jsdom on a busy machine.
describe('ResourceList', { timeout: 30_000 }, () => {
  it('45 rows at page 3: a search leaving 25 returns to page 1; a reload leaving 39 shows page 2', async () => {
    let data = make(45);
    const { client } = renderList({ list: async () => data, searchKeys: ['name'], pagination: { pageSize: 20 } });
    await screen.findByText('apple 0');
    fireEvent.click(within(screen.getByTitle('3')).getByText('3'));
    await waitFor(() => expect(shownNames()).toEqual(['pear 40', 'pear 41', 'pear 42', 'pear 43', 'pear 44']));

    fireEvent.change(screen.getByLabelText('搜索'), { target: { value: 'APPLE' } });
    await waitFor(() => expect(shownNames()[0]).toBe('apple 0'));
    expect(shownNames()).toHaveLength(20);
    expect(screen.getByTitle('2')).toBeTruthy();

    fireEvent.change(screen.getByLabelText('搜索'), { target: { value: '' } });
    fireEvent.click(within(screen.getByTitle('3')).getByText('3'));
    await waitFor(() => expect(shownNames()[0]).toBe('pear 40'));
    data = make(39);
    await act(() => client.invalidateQueries({ queryKey: ['carriers'] }));
    await waitFor(() => expect(shownNames()[0]).toBe('apple 20'));
    expect(shownNames()).toHaveLength(19);
  });

  it('shows the configured empty content for an empty list', async () => {
    renderList({ list: async () => [], emptyContent: '没有货代' });
    expect(await screen.findByText('没有货代')).toBeTruthy();
  });

  it('a failed load replaces the body with the load-failed box', async () => {
    renderList({ list: async () => Promise.reject(new Error('boom')) });
    expect(await screen.findByText('加载失败: boom')).toBeTruthy();
    expect(screen.queryByRole('table')).toBeNull();
  });

  it('a hidden column is stored and stays hidden in another list of the same first key part', async () => {
    const first = renderList({ list: async () => make(2), columnPrefs: true });
    await screen.findByText('apple 0');
    fireEvent.click(screen.getByRole('button', { name: /列/ }));
    fireEvent.click(await screen.findByText('编码', { selector: '.ant-dropdown *' }));
    expect(localStorage.getItem('corvex:colprefs:carriers')).toBe('["code"]');
    first.unmount();
    renderList({ list: async () => make(2), columnPrefs: true, queryKey: ['carriers', 'other'] });
    await screen.findByText('apple 0');
    expect(screen.queryByText('C0')).toBeNull();
    expect(screen.queryByRole('columnheader', { name: '编码' })).toBeNull();
  });

  it('create: a missing required field stops with a toast; otherwise values are sent and the list reloads', async () => {
    const create = vi.fn(async () => ({ id: 'n' }));
    const list = vi.fn(async () => make(1));
    renderList({
      list,
      createForm: {
        create,
        fields: [
          { key: 'name', label: '名称', required: true },
          { key: 'rate', label: '费率', kind: 'number' },
        ],
      },
    });
    await screen.findByText('apple 0');
    fireEvent.click(screen.getByText('新建'));
    const dialog = (await screen.findByText('新建 货代')).closest('.ant-modal') as HTMLElement;
    const createButton = within(dialog).getByText('创建').closest('button')!;
    fireEvent.click(createButton);
    expect(await screen.findByText('名称 必填')).toBeTruthy();
    expect(create).not.toHaveBeenCalled();
    fireEvent.change(within(dialog).getByLabelText('名称'), { target: { value: ' DHL ' } });
    fireEvent.click(createButton);
    await waitFor(() => expect(create).toHaveBeenCalledWith({ name: ' DHL ' }));
    await waitFor(() => expect(list).toHaveBeenCalledTimes(2));
  });

  it('an editable cell saves the entered text, reloads on success and stays open on failure', async () => {
    const onSave = vi.fn(async (_row: Row, text: string) => {
      if (text === 'bad') throw new Error('nope');
    });
    const list = vi.fn(async () => make(1));
    renderList({ list, columns: [{ key: 'name', label: '名称', editable: { kind: 'text', onSave } }] });
    fireEvent.click(await screen.findByText('apple 0'));
    const input = screen.getByLabelText('名称') as HTMLInputElement;
    fireEvent.change(input, { target: { value: 'bad' } });
    fireEvent.keyDown(input, { key: 'Enter' });
    expect(await screen.findByText('保存失败: nope')).toBeTruthy();
    expect(screen.getByLabelText('名称')).toBeTruthy();
    fireEvent.change(input, { target: { value: 'good' } });
    fireEvent.keyDown(input, { key: 'Enter' });
    await waitFor(() => expect(list).toHaveBeenCalledTimes(2));
    expect(onSave).toHaveBeenLastCalledWith(expect.objectContaining({ id: 'r0' }), 'good');
  });
});

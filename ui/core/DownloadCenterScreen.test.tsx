import { QueryClientProvider } from '@tanstack/react-query';
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { App as AntApp } from 'antd';
import { I18nextProvider } from 'react-i18next';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { contentAddress, defaultDownloadType, DownloadCenterScreen, kDownloadTypes } from './DownloadCenterScreen';
import { createQueryClient } from './queryClient';
import { testI18n } from './testing/render';

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('download center', () => {
  it('shows the jobs and refreshes every 15 s only while open', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'] });
    const fetchMock = vi.fn(async () =>
      Response.json([
        { id: 'j1', ftype: 'material', status: 'done', rowsCount: 12, fileSizeBytes: 4096, createTime: '2026-01-02T03:04:05Z', contentUrl: '/x' },
        { id: 'j2', ftype: 'weird', status: 'queued', rowsCount: null, fileSizeBytes: null },
      ]),
    );
    vi.stubGlobal('fetch', fetchMock);
    const view = render(
      <I18nextProvider i18n={testI18n()}>
        <QueryClientProvider client={createQueryClient()}>
          <AntApp>
            <DownloadCenterScreen />
          </AntApp>
        </QueryClientProvider>
      </I18nextProvider>,
    );
    await act(() => vi.advanceTimersByTimeAsync(50));
    expect(screen.getByText('SKU 导出')).toBeTruthy();
    expect(screen.getByText('weird')).toBeTruthy();
    expect(screen.getByText('queued')).toBeTruthy();
    expect(screen.getByText('4')).toBeTruthy();
    expect(screen.getAllByRole('button', { name: /下载/ })).toHaveLength(1);
    expect(fetchMock).toHaveBeenCalledTimes(1);
    await act(() => vi.advanceTimersByTimeAsync(15_000));
    expect(fetchMock).toHaveBeenCalledTimes(2);
    view.unmount();
    await act(() => vi.advanceTimersByTimeAsync(60_000));
    expect(fetchMock).toHaveBeenCalledTimes(2);
  });

  it.each([
    ['/api/v1/supply/download-reports/1/content?sig=a', 'http://h:1/api/v1/supply/download-reports/1/content?sig=a'],
    ['https://files.test/a.xlsx', 'https://files.test/a.xlsx'],
    ['javascript:alert(1)', null],
    ['file:///etc/passwd', null],
  ])('opens %s as %s', (url, expected) => {
    expect(contentAddress(url, 'http://h:1')).toBe(expected);
  });

  it.each([
    ['the first available type', [false, true, true], 'b'],
    ['the only available type', [false, false, true], 'c'],
    ['nothing when none can be produced', [false, false, false], null],
  ])('starts a new export on %s', (_name, available, want) => {
    const types = ['a', 'b', 'c'].map((value, i) => ({ value, label: value, available: available[i] }));
    expect(defaultDownloadType(types)).toBe(want);
  });

  it.each([
    ['zh-CN', '新建导出', '库存导出', '该模块上线后可用', '订单导出'],
    ['en-US', 'New export', 'Inventory export', 'Available once this area is built', 'Orders export'],
  ])('%s: offers the unbuilt types disabled with a hint and opens on the default type each time', async (lng, create, def, hint, unbuiltLabel) => {
    vi.stubGlobal('fetch', vi.fn(async () => Response.json([])));
    render(
      <I18nextProvider i18n={testI18n(lng)}>
        <QueryClientProvider client={createQueryClient()}>
          <AntApp>
            <DownloadCenterScreen />
          </AntApp>
        </QueryClientProvider>
      </I18nextProvider>,
    );
    const dialog = async () => {
      fireEvent.click(await screen.findByRole('button', { name: new RegExp(create) }));
      return screen.findByRole('dialog');
    };
    let box = await dialog();
    expect(within(box).getByTitle(def)).toBeTruthy();
    fireEvent.mouseDown(within(box).getByRole('combobox'));
    const unbuilt = kDownloadTypes.filter((t) => !t.available);
    expect(unbuilt.map((t) => t.value).sort()).toEqual(['orders', 'purchase', 'ship']);
    await waitFor(() => expect(document.querySelectorAll('.ant-select-item-option')).toHaveLength(kDownloadTypes.length));
    const option = (title: string) => document.querySelector(`.ant-select-item-option[title="${title}"]`)!;
    expect(option(unbuiltLabel).className).toContain('ant-select-item-option-disabled');
    expect(option(unbuiltLabel).textContent).toContain(hint);
    expect(option(def).className).not.toContain('ant-select-item-option-disabled');
    expect(document.querySelectorAll('.ant-select-item-option-disabled')).toHaveLength(unbuilt.length);

    fireEvent.change(within(box).getAllByRole('textbox').at(-1)!, { target: { value: 'shop-9' } });
    fireEvent.click(within(box).getByRole('button', { name: lng === 'en-US' ? 'Cancel' : /取\s*消/ }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    box = await dialog();
    expect(within(box).getByTitle(def)).toBeTruthy();
    expect((within(box).getAllByRole('textbox').at(-1) as HTMLInputElement).value).toBe('');
  }, 60_000);
});

import { QueryClientProvider } from '@tanstack/react-query';
import { act, render, screen } from '@testing-library/react';
import { App as AntApp } from 'antd';
import { I18nextProvider } from 'react-i18next';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { contentAddress, DownloadCenterScreen } from './DownloadCenterScreen';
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
});

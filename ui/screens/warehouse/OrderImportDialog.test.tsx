import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { App as AntApp } from 'antd';
import { I18nextProvider } from 'react-i18next';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { testI18n } from '../../core/testing/render';
import { OrderImportDialog } from './OrderImportDialog';

interface Sent {
  path: string;
  fields: Record<string, string>;
  fileName: string | null;
}

let sent: Sent[] = [];
let uploadReply: () => Response | Promise<Response>;

beforeEach(() => {
  sent = [];
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string, init?: RequestInit) => {
      const path = new URL(url).pathname.replace('/api/v1', '');
      if (path === '/supply/warehouse/list') {
        return Response.json([
          { id: 'w1', name: '主仓' },
          { id: 'w2', name: '二号仓' },
        ]);
      }
      if (path === '/supply/warehouse/orders/upload-excel') {
        const form = init?.body as FormData;
        const fields: Record<string, string> = {};
        let fileName: string | null = null;
        form.forEach((v, k) => {
          if (typeof v === 'string') fields[k] = v;
          else fileName = (v as File).name;
        });
        sent.push({ path, fields, fileName });
        return uploadReply();
      }
      return new Response('no', { status: 404 });
    }),
  );
});
afterEach(() => vi.unstubAllGlobals());

async function choose(label: string, option: string) {
  fireEvent.mouseDown(screen.getByLabelText(label));
  const dropdowns = await waitFor(() => {
    const open = [...document.querySelectorAll('.ant-select-dropdown:not(.ant-select-dropdown-hidden)')];
    expect(open.length).toBeGreaterThan(0);
    return open;
  });
  const item = await waitFor(() => {
    const found = dropdowns[dropdowns.length - 1].querySelector(`.ant-select-item-option[title="${option}"]`);
    expect(found).toBeTruthy();
    return found as HTMLElement;
  });
  fireEvent.click(item);
}

// The footer's primary button ("导入"); looked up by place, since a busy button's name gains the spinner's.
const importButton = () => {
  const b = document.querySelector('.ant-modal-footer .ant-btn-primary') as HTMLButtonElement;
  expect(b.textContent?.replace(/\s/g, '')).toBe('导入');
  return b;
};

describe('the order import dialog', { timeout: 40_000 }, () => {
  it('asks for file and warehouses before sending, shows the refusal, and closes only on success', async () => {
    const onClose = vi.fn();
    const onImported = vi.fn();
    render(
      <I18nextProvider i18n={testI18n()}>
        <AntApp>
          <OrderImportDialog kind="transfer" title="调拨单" onClose={onClose} onImported={onImported} />
        </AntApp>
      </I18nextProvider>,
    );
    expect(screen.getByText('导入调拨单')).toBeTruthy();
    expect(screen.getByText('下载模板填写后上传 .xlsx 文件')).toBeTruthy();
    const input = document.querySelector('input[type=file]') as HTMLInputElement;
    expect(input.accept).toBe('.xlsx,.xls');

    // The three checks, in order, each before anything is sent.
    fireEvent.click(importButton());
    expect(await screen.findByText('选择 Excel 文件')).toBeTruthy();
    fireEvent.change(input, { target: { files: [new File(['x'], 'orders.xlsx')] } });
    await screen.findByText('orders.xlsx');
    fireEvent.click(importButton());
    expect(await screen.findByText('请选择仓库')).toBeTruthy();
    await choose('调出仓库', '主仓');
    fireEvent.click(importButton());
    expect(await screen.findByText('请选择目标仓库')).toBeTruthy();
    expect(sent).toEqual([]);
    await choose('调入仓库', '二号仓');

    // Refused: the server's own text, else the status; the dialog stays open either way.
    const refusals: [() => Response, string][] = [
      [() => Response.json({ message: '导入未执行：1 行被拒绝，未创建单据。第 3 行：SKU「X」不存在' }, { status: 400 }), '导入未执行：1 行被拒绝，未创建单据。第 3 行：SKU「X」不存在'],
      [() => new Response('', { status: 500 }), '导入失败: 500'],
    ];
    for (const [reply, text] of refusals) {
      uploadReply = reply;
      fireEvent.click(importButton());
      expect(await screen.findByText(text)).toBeTruthy();
    }
    expect(onClose).not.toHaveBeenCalled();
    expect(onImported).not.toHaveBeenCalled();
    expect(sent).toHaveLength(2);
    expect(sent[0]).toEqual({
      path: '/supply/warehouse/orders/upload-excel',
      fields: { kind: 'transfer', warehouseId: 'w1', targetWarehouseId: 'w2' },
      fileName: 'orders.xlsx',
    });

    // While the upload runs the button is busy and a second click sends nothing more.
    let release: (r: Response) => void = () => {};
    uploadReply = () => new Promise<Response>((resolve) => (release = resolve));
    fireEvent.click(importButton());
    await waitFor(() => expect(importButton().className).toContain('ant-btn-loading'));
    fireEvent.click(importButton());
    await act(async () => release(Response.json({ id: 'o1', orderNo: 'TRF-20270115-0001' }, { status: 201 })));
    expect(await screen.findByText('导入成功')).toBeTruthy();
    expect(sent).toHaveLength(3);
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(onImported).toHaveBeenCalledTimes(1);
  });
});

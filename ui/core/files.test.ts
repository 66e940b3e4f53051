import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { downloadServerFile, exportRowsCsv, uploadFile } from './files';

let saved: { name: string; blob: Blob }[] = [];

beforeEach(() => {
  saved = [];
  let last: Blob | null = null;
  vi.stubGlobal('URL', Object.assign(URL, { createObjectURL: (b: Blob) => ((last = b), 'blob:x'), revokeObjectURL: () => {} }));
  vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
    saved.push({ name: this.download, blob: last! });
  });
});
afterEach(() => vi.unstubAllGlobals());

describe('file helpers', () => {
  it('a server file is saved under the given name; a failure names the status', async () => {
    vi.stubGlobal('fetch', vi.fn(async () => new Response('PK..', { status: 200 })));
    await downloadServerFile('/supply/x/export', 'inventory-value-report.xlsx', '导出失败');
    expect(saved.map((s) => s.name)).toEqual(['inventory-value-report.xlsx']);
    vi.stubGlobal('fetch', vi.fn(async () => new Response('no', { status: 403 })));
    await expect(downloadServerFile('/supply/x/export', 'a.xlsx', '导出失败')).rejects.toThrow('导出失败: 403');
  });

  it('an export without rows raises instead of saving an empty file; otherwise name_date.csv with a BOM', async () => {
    expect(() => exportRowsCsv('采购明细', ['SKU'], [])).toThrow('没有可导出的数据');
    expect(saved).toHaveLength(0);
    const name = exportRowsCsv('采购明细', ['SKU', '数量'], [['A"1', 2]]);
    expect(name).toMatch(/^采购明细_\d{4}-\d{2}-\d{2}\.csv$/);
    const bytes = await new Promise<ArrayBuffer>((resolve) => {
      const r = new FileReader();
      r.onload = () => resolve(r.result as ArrayBuffer);
      r.readAsArrayBuffer(saved[0].blob);
    });
    expect(Buffer.from(bytes).toString('utf8')).toBe('\uFEFF"SKU","数量"\n"A""1","2"');
  });

  it('uploads send the file under the field "file" without a content type of ours', async () => {
    const fetchMock = vi.fn(async () => Response.json({ ok: true }));
    vi.stubGlobal('fetch', fetchMock);
    await uploadFile('/supply/material/import', new Blob(['x']), 'a.xlsx', { mode: 'merge' });
    const init = (fetchMock.mock.calls[0] as unknown as [string, RequestInit])[1];
    const form = init.body as FormData;
    expect((form.get('file') as File).name).toBe('a.xlsx');
    expect(form.get('mode')).toBe('merge');
    expect(new Headers(init.headers).has('Content-Type')).toBe(false);
  });
});

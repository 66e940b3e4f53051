import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { foldText, pickerUrl, RemotePicker } from './RemotePicker';
import { ShelfPicker, SkuPicker, SupplierPicker, supplierLabel } from './pickers';

let calls: string[] = [];
let replies: Record<string, () => Response>;

beforeEach(() => {
  calls = [];
  replies = {};
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string) => {
      const path = new URL(url).pathname.replace('/api/v1', '') + new URL(url).search;
      calls.push(path);
      const make = replies[path];
      return make ? make() : new Response('no', { status: 404 });
    }),
  );
});
afterEach(() => vi.unstubAllGlobals());

function openSelect() {
  const box = document.querySelector('.ant-select') as HTMLElement;
  fireEvent.mouseDown(box.querySelector('input') ?? box);
}

const optionTexts = () => [...document.querySelectorAll('.ant-select-item-option')].map((o) => o.textContent);

describe('pickers', { timeout: 20_000 }, () => {
  it('appends parameters after ? or &', () => {
    expect(pickerUrl('/a', { q: 'x y', n: 2, skip: undefined })).toBe('/a?q=x+y&n=2');
    expect(pickerUrl('/a?pageSize=200', { q: 1 })).toBe('/a?pageSize=200&q=1');
    expect(pickerUrl('/a', {})).toBe('/a');
    expect(foldText('Café ÉTÉ')).toBe('cafe ete');
  });

  it('a reply under rows and a plain array give the same options', async () => {
    const brands = [
      { id: '1', sku: 'A-1', productName: '杯子', asin: 'B01' },
      { id: '2', sku: 'B-2', asin: 'B02' },
    ];
    replies['/supply/material/list?pageSize=200'] = () => Response.json({ rows: brands, total: 2 });
    const first = render(<SkuPicker />);
    openSelect();
    await waitFor(() => expect(optionTexts()).toEqual(['A-1 — 杯子B01', 'B-2B02']));
    first.unmount();
    replies['/supply/material/list?pageSize=200'] = () => Response.json(brands);
    render(<SkuPicker />);
    openSelect();
    await waitFor(() => expect(optionTexts()).toEqual(['A-1 — 杯子B01', 'B-2B02']));
  });

  it('a shelf picker without warehouse is disabled, says 先选择仓库 and sends nothing', async () => {
    render(<ShelfPicker />);
    expect(screen.getByText('先选择仓库')).toBeTruthy();
    expect(document.querySelector('.ant-select-disabled')).toBeTruthy();
    await new Promise((r) => setTimeout(r, 20));
    expect(calls).toEqual([]);
  });

  it('a shelf picker with a warehouse reads its shelves (id encoded)', async () => {
    replies['/supply/warehouse/shelves/by-warehouse/w%2F1'] = () => Response.json([{ id: 's1', shelfCode: 'A-01', shelfName: '一号' }]);
    render(<ShelfPicker warehouseId="w/1" />);
    openSelect();
    await waitFor(() => expect(optionTexts()).toEqual(['A-01 (一号)']));
  });

  it('a failing load marks the box with "Load failed: " + status', async () => {
    render(<RemotePicker label="X" fetchPath="/broken" getLabel={(r) => String(r.id)} />);
    expect(await screen.findByText('Load failed: 404')).toBeTruthy();
  });

  it('choosing reports id and record; typed text filters by label ignoring case and accents', async () => {
    replies['/x'] = () => Response.json([{ id: '1', name: 'Café' }, { id: '2', name: 'Tea' }]);
    const onChange = vi.fn();
    render(<RemotePicker fetchPath="/x" getLabel={(r) => String(r.name)} onChange={onChange} />);
    openSelect();
    await waitFor(() => expect(optionTexts()).toHaveLength(2));
    fireEvent.change(document.querySelector('.ant-select input')!, { target: { value: 'CAFE' } });
    await waitFor(() => expect(optionTexts()).toEqual(['Café']));
    fireEvent.click(document.querySelector('.ant-select-item-option')!);
    expect(onChange).toHaveBeenCalledWith('1', { id: '1', name: 'Café' });
  });

  it('supplier labels fall back from short name to full name, code and id; at most 200 offered', async () => {
    expect(supplierLabel({ id: 'i', fullName: 'F', supplierCode: 'C' })).toBe('F');
    expect(supplierLabel({ id: 'i', supplierCode: 'C' })).toBe('C');
    expect(supplierLabel({ id: 'i' })).toBe('i');
    replies['/supply/suppliers?pageSize=200'] = () => Response.json({ rows: Array.from({ length: 250 }, (_, i) => ({ id: `s${i}`, shortName: `S${i}` })) });
    render(<SupplierPicker />);
    openSelect();
    await waitFor(() => expect(document.querySelectorAll('.ant-select-item-option').length).toBeGreaterThan(0));
    // S21 is among the first 200 records, S210 (and S211…) beyond them.
    fireEvent.change(document.querySelector('.ant-select input')!, { target: { value: 'S21' } });
    await waitFor(() => expect(optionTexts()).toEqual(['S21']));
    fireEvent.change(document.querySelector('.ant-select input')!, { target: { value: 'S210' } });
    await waitFor(() => expect(optionTexts()).toEqual([]));
  });

  const shown = () => document.querySelector('.ant-select-content, .ant-select-selection-item')?.textContent ?? '';

  it.each([
    ['a product beyond the first page', () => <SkuPicker value="p9" />, '/supply/material/list?pageSize=200', '/supply/material/p9', { id: 'p9', sku: 'Z-9', productName: '灯' }, 'Z-9 — 灯'],
    ['a disabled product picker (a locked label)', () => <SkuPicker value="p9" isDisabled />, null, '/supply/material/p9', { id: 'p9', sku: 'Z-9', productName: '灯' }, 'Z-9 — 灯'],
    ['a shelf of the chosen warehouse', () => <ShelfPicker warehouseId="w1" value="s/7" />, '/supply/warehouse/shelves/by-warehouse/w1', '/supply/warehouse/shelves/s%2F7', { id: 's/7', shelfCode: 'B-07' }, 'B-07'],
  ] as const)('names the stored choice as it opens: %s', async (_name, make, listPath, recordPath, record, label) => {
    if (listPath) replies[listPath] = () => Response.json([]);
    replies[recordPath] = () => Response.json(record);
    render(make());
    await waitFor(() => expect(shown()).toBe(label));
    expect(calls).toContain(recordPath);
  });

  it('a listed choice is named from the list without another request; a value field other than id is shown as stored', async () => {
    replies['/x'] = () => Response.json([{ id: '1', name: 'Café' }]);
    const first = render(<RemotePicker fetchPath="/x" value="1" getLabel={(r) => String(r.name)} />);
    await waitFor(() => expect(shown()).toBe('Café'));
    expect(calls).toEqual(['/x']);
    first.unmount();
    calls = [];
    replies['/b'] = () => Response.json([{ id: 'b1', brandName: '光明' }]);
    render(<RemotePicker fetchPath="/b" valueField="brandName" value="自由品牌" getLabel={(r) => String(r.brandName)} />);
    await waitFor(() => expect(calls).toEqual(['/b']));
    await waitFor(() => expect(shown()).toBe('自由品牌'));
  });
});

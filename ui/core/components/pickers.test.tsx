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
});

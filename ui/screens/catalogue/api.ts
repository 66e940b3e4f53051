// Named operations of the catalogue area, one request each. Screens call these and never build
// addresses themselves; every value placed in a path or query is URL-encoded here.
import { apiFetch, apiRequest, ApiError, toRows, toTotal, type Paged } from '../../core/api';
import type {
  BatchPriceItem,
  ChildLine,
  ConsumableItem,
  CustomsDeclaration,
  DimsItem,
  ImportResult,
  InventoryInfo,
  Product,
  ProductBody,
  ProductBundle,
  ProductListQuery,
  SupplierLine,
  TagDictEntry,
  TagNode,
  WisePrice,
} from './types';

/** A failed call made through apiFetch: the status and the reply as text (and its JSON `message`). */
export class CallFailed extends Error {
  readonly status: number;
  readonly text: string;
  readonly serverMessage?: string;

  constructor(status: number, text: string) {
    let serverMessage: string | undefined;
    try {
      const m = (JSON.parse(text) as { message?: unknown }).message;
      if (typeof m === 'string' && m) serverMessage = m;
    } catch {
      serverMessage = undefined;
    }
    // The message is what follows a screen's failure word: "保存失败: 409 SKU 已存在".
    super(`${status} ${serverMessage ?? text}`.trim());
    this.name = 'CallFailed';
    this.status = status;
    this.text = text;
    this.serverMessage = serverMessage;
  }
}

/**
 * The text after a screen's own failure word: status and the server's `message`, else the raw reply
 * ("409 SKU 已存在"); for errors without a status, their message.
 */
export function failureDetail(err: unknown): string {
  if (err instanceof CallFailed) return err.message;
  if (err instanceof ApiError) {
    const body = err.responseBody as { message?: unknown } | undefined;
    const m = body && typeof body.message === 'string' ? body.message : '';
    return `${err.status} ${m}`.trim();
  }
  return err instanceof Error ? err.message : String(err);
}

/** "保存失败: 409 SKU 已存在" */
export function failureText(prefix: string, err: unknown): string {
  return `${prefix}: ${failureDetail(err)}`;
}

async function call<T>(path: string, init: RequestInit = {}): Promise<T> {
  const res = await apiFetch(path, init);
  let text = '';
  try {
    text = await res.text();
  } catch {
    text = '';
  }
  if (!res.ok) throw new CallFailed(res.status, text);
  return (text ? JSON.parse(text) : undefined) as T;
}

async function binary(path: string, init: RequestInit = {}): Promise<Blob> {
  const res = await apiFetch(path, init);
  if (!res.ok) {
    let text = '';
    try {
      text = await res.text();
    } catch {
      text = '';
    }
    throw new CallFailed(res.status, text);
  }
  return res.blob();
}

const json = (body: unknown): RequestInit => ({ method: 'POST', body: JSON.stringify(body) });
const q = encodeURIComponent;

// ---- products list (apiFetch: the screens report statuses) ----

export async function listProducts(query: ProductListQuery): Promise<Paged<Product>> {
  const reply = await call<unknown>('/supply/material/list', json(query));
  return { rows: toRows<Product>(reply), total: toTotal(reply) };
}

export async function createProduct(body: ProductBody): Promise<{ id: string }> {
  const reply = await call<{ id?: unknown }>('/supply/material', json(body));
  return { id: String(reply?.id ?? '') };
}

export function updateProduct(id: string, body: ProductBody): Promise<void> {
  return call(`/supply/material/${q(id)}`, { method: 'PATCH', body: JSON.stringify(body) });
}

export async function nextSerial(): Promise<string> {
  const reply = await call<{ serial?: unknown }>('/supply/material/getSerialNumber');
  return String(reply?.serial ?? '');
}

export function softDeleteProduct(id: string): Promise<void> {
  return call(`/supply/material/deleteData?id=${q(id)}`);
}

export function restoreProduct(id: string, skuCode: string): Promise<void> {
  return call(`/supply/material/recoverData?id=${q(id)}&sku=${q(skuCode)}`);
}

export async function saveProductTags(id: string, tagIds: string[]): Promise<string[]> {
  const reply = await apiRequest<{ tags?: { tagId: unknown }[] }>(
    `/supply/material/saveMaterialTags?mid=${q(id)}&ids=${q(tagIds.join(','))}`,
  );
  return (reply?.tags ?? []).map((t) => String(t.tagId));
}

/** SKU code → tag ids joined by ",". */
export async function tagIdsBySku(skuCodes: string[]): Promise<Record<string, string>> {
  const reply = await apiRequest<Record<string, string> | null>('/supply/material/getTagsIdsListByMsku', json(skuCodes));
  return reply && typeof reply === 'object' ? reply : {};
}

export async function tagDict(): Promise<TagDictEntry[]> {
  return toRows<TagDictEntry>(await apiRequest('/supply/material/tags/dict'));
}

export async function tagTree(): Promise<TagNode[]> {
  return toRows<TagNode>(await apiRequest('/supply/material/tags/tree'));
}

export async function tieredPrices(productId: string): Promise<WisePrice[]> {
  return toRows<WisePrice>(await apiRequest(`/supply/material/getWisePriceList?mid=${q(productId)}`));
}

export function inventoryInfo(skuCode: string, warehouseId?: string): Promise<InventoryInfo> {
  const wh = warehouseId ? `&warehouseId=${q(warehouseId)}` : '';
  return apiRequest<InventoryInfo>(`/supply/material/getMaterialInventoryInfo?sku=${q(skuCode)}${wh}`);
}

export function batchUpdatePrice(items: BatchPriceItem[]): Promise<void> {
  return apiRequest('/supply/material/batchUpdatePrice', json(items));
}

export function batchUpdateConsumables(skuIds: string[], consumables: ConsumableItem[]): Promise<void> {
  return apiRequest('/supply/material/batchUpdateCons', json({ skuIds, consumables }));
}

export function batchClearConsumables(productIds: string[]): Promise<void> {
  return apiRequest('/supply/material/batchClearCons', json(productIds));
}

// ---- files ----

export function importProducts(file: File): Promise<ImportResult | undefined> {
  const form = new FormData();
  form.append('file', file);
  return call<ImportResult | undefined>('/supply/material/uploadBaseInfoFile', { method: 'POST', body: form });
}

export function importTemplate(): Promise<Blob> {
  return binary('/supply/material/import-template');
}

export function exportProducts(): Promise<Blob> {
  return binary('/supply/material/export');
}

export function exportRecords(): Promise<Blob> {
  return binary('/supply/material/downExcelRecords', json({ downtype: 'material' }));
}

// ---- the full editor and the detail (apiFetch) ----

export function productBundle(id: string): Promise<ProductBundle> {
  return call<ProductBundle>(`/supply/material/getMaterialInfo?id=${q(id)}`);
}

export function saveAssemblyTemplate(parentSkuId: string, lines: ChildLine[]): Promise<void> {
  return call('/supply/assembly-template', json({ parentSkuId, lines }));
}

export function saveProductConsumables(productId: string, consumables: ConsumableItem[]): Promise<void> {
  return call('/supply/material/batchUpdateCons', json({ skuIds: [productId], consumables }));
}

export function saveStockCycle(skuId: string, cycleDays: number, alertDays?: number): Promise<void> {
  return call('/supply/material/stock-cycle', json(alertDays == null ? { skuId, cycleDays } : { skuId, cycleDays, alertDays }));
}

export function saveDimensions(item: DimsItem): Promise<void> {
  return call('/supply/material/copyDimsForProduct', json([item]));
}

export function saveDefaultPrice(skuId: string, unitPrice: number): Promise<void> {
  return call('/supply/material/batchUpdatePrice', json([{ skuId, unitPrice }]));
}

/** Replaces the product's supplier lines (relations and their tiers) in one go. */
export function saveSupplierLines(productId: string, lines: SupplierLine[]): Promise<void> {
  return call(`/supply/material/${q(productId)}/suppliers`, { method: 'PUT', body: JSON.stringify({ lines }) });
}

export function createDeclaration(body: CustomsDeclaration): Promise<void> {
  return call('/supply/assembly-template/customs/declarations', json(body));
}

export function updateDeclaration(id: string, body: CustomsDeclaration): Promise<void> {
  return call(`/supply/assembly-template/customs/declarations/${q(id)}`, { method: 'PATCH', body: JSON.stringify(body) });
}

/** The brand dictionary, to show a product's brand text in the brand picker. */
export async function brandOptions(): Promise<{ id: string; brandName: string }[]> {
  return toRows<{ id: string; brandName: string }>(await call<unknown>('/supply/material/brands'));
}

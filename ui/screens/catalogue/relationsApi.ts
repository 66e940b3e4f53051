// Named operations of the product-relation screens: pairing, assembly templates and orders, BOM,
// stock cycles, quotes, customs data and the product sub-tables. Every value in a path or query is
// URL-encoded here.
import { apiRequest, toRows, toTotal, type Paged } from '../../core/api';
import type { BomNode, QuoteReply, TemplateComponent } from './relationRules';

const q = encodeURIComponent;
const post = (body: unknown): RequestInit => ({ method: 'POST', body: JSON.stringify(body) });

export interface PairingRow {
  id: string;
  skuCode?: string;
  skuName?: string | null;
  productName?: string | null;
  sellerSku?: string | null;
}

export interface TemplateRow {
  id: string;
  parentSkuId: string;
  parentSkuCode?: string | null;
  parentSkuName?: string | null;
  componentCount?: number | null;
  lines?: { id?: string; childSkuId: string; childSkuCode?: string | null; quantity?: number; wastePct?: number }[];
  rolledUpCost?: number | null;
}

export interface AssemblyOrder {
  id: string;
  number: string;
  ftype: 'ass' | 'dis';
  mainSkuId?: string;
  mainSkuCode?: string | null;
  warehouseId?: string;
  warehouseName?: string | null;
  amount: number;
  amountHandle: number;
  auditStatus: number;
  auditStatusName?: string | null;
  remark?: string | null;
}

export interface AssemblyQuery {
  page: number;
  pageSize: number;
  searchType?: 'number' | 'sku' | 'shipment';
  search?: string;
  ftype?: string;
  auditStatus?: number;
}

export interface StockCycle {
  id: string;
  skuId: string;
  skuCode?: string | null;
  warehouseId?: string | null;
  warehouseName?: string | null;
  cycleDays: number;
  alertDays?: number | null;
  notes?: string | null;
}

export interface Declaration {
  id: string;
  skuId: string;
  hsCode?: string | null;
  declaredNameCn?: string | null;
  declaredNameEn?: string | null;
  declaredValue?: number | null;
  declaredCurrency?: string | null;
  originCountry?: string | null;
  netWeightKg?: number | null;
  grossWeightKg?: number | null;
  remark?: string | null;
}

export interface StepwisePrice {
  id: string;
  supplierId: string;
  amount?: number | null;
  price?: number | null;
  currency?: string | null;
}

export interface CustomsItem {
  id: string;
  country: string;
  code?: string | null;
  fee?: number | null;
  taxRate?: number | null;
  currency?: string | null;
  declaredName?: string | null;
  unitWeight?: number | null;
  originCountry?: string | null;
  remark?: string | null;
}

// ---- pairing ----

export async function pairingList(page: number, pageSize: number, search?: string): Promise<Paged<PairingRow>> {
  const reply = await apiRequest<unknown>('/supply/material/list', post({ page, pageSize, ...(search ? { search } : {}) }));
  return { rows: toRows<PairingRow>(reply), total: toTotal(reply) };
}

export function savePairing(id: string, body: { asin: string | null }): Promise<void> {
  return apiRequest(`/supply/material/${q(id)}`, { method: 'PATCH', body: JSON.stringify(body) });
}

// ---- templates ----

export function templateList(search?: string): Promise<unknown> {
  return apiRequest('/supply/assembly-template/list', post({ page: 1, pageSize: 100, ...(search ? { search } : {}) }));
}

export function createTemplate(parentSkuId: string, components: TemplateComponent[]): Promise<void> {
  return apiRequest('/supply/assembly-template', post({ parentSkuId, components }));
}

export function deleteTemplate(parentSkuId: string): Promise<void> {
  return apiRequest(`/supply/assembly-template/${q(parentSkuId)}`, { method: 'DELETE' });
}

// ---- assembly orders ----

export function assemblyList(query: AssemblyQuery): Promise<unknown> {
  return apiRequest('/supply/assembly-exec/list', post(query));
}

export function createAssembly(body: { ftype: string; mainSkuId: string; warehouseId: string; amount: number; remark?: string }): Promise<AssemblyOrder> {
  return apiRequest('/supply/assembly-exec', post(body));
}

export function recordAssembly(id: string, amount: number, remark?: string): Promise<void> {
  return apiRequest(`/supply/assembly-exec/${q(id)}/record`, post(remark ? { amount, remark } : { amount }));
}

export function stopAssembly(id: string): Promise<void> {
  return apiRequest(`/supply/assembly-exec/${q(id)}/stop`);
}

export function resetAssembly(id: string): Promise<void> {
  return apiRequest(`/supply/assembly-exec/${q(id)}/reset`);
}

export function changeAssemblyAmount(id: string, value: number): Promise<void> {
  return apiRequest(`/supply/assembly-exec/${q(id)}/change-amount?value=${q(String(value))}`);
}

export function cancelAssembly(id: string): Promise<void> {
  return apiRequest(`/supply/assembly-exec/delete?ids=${q(id)}`);
}

// ---- BOM ----

export function bomTree(skuId: string, maxDepth?: number): Promise<BomNode> {
  return apiRequest(`/supply/bom/tree/${q(skuId)}${maxDepth ? `?maxDepth=${q(String(maxDepth))}` : ''}`);
}

// ---- stock cycles ----

export async function stockCycles(): Promise<StockCycle[]> {
  return toRows<StockCycle>(await apiRequest('/supply/material/stock-cycle'));
}

export function saveStockCycle(body: { skuId: string; warehouseId?: string; cycleDays: number; alertDays?: number; notes?: string }): Promise<void> {
  return apiRequest('/supply/material/stock-cycle', post(body));
}

export function deleteStockCycle(id: string): Promise<void> {
  return apiRequest(`/supply/material/stock-cycle/${q(id)}`, { method: 'DELETE' });
}

// ---- quotes ----

export function realityPrice(skuId: string, qty: number, supplierId?: string | null): Promise<QuoteReply> {
  const s = supplierId ? `&supplierId=${q(supplierId)}` : '';
  return apiRequest(`/supply/material/getRealityPrice?skuId=${q(skuId)}&qty=${q(String(qty))}${s}`);
}

// ---- customs declarations ----

const kDeclarations = '/supply/assembly-template/customs/declarations';

export async function declarations(): Promise<Declaration[]> {
  return toRows<Declaration>(await apiRequest(kDeclarations));
}

export const declarationApi = {
  create: (body: Record<string, unknown>) => apiRequest(kDeclarations, post(body)),
  update: (id: string, body: Record<string, unknown>) => apiRequest(`${kDeclarations}/${q(id)}`, { method: 'PATCH', body: JSON.stringify(body) }),
  remove: (id: string) => apiRequest(`${kDeclarations}/${q(id)}`, { method: 'DELETE' }),
};

// ---- product sub-tables ----

export async function stepwisePrices(productId: string): Promise<StepwisePrice[]> {
  return toRows<StepwisePrice>(await apiRequest(`/supply/material/${q(productId)}/supplier-stepwise`));
}

export function addStepwisePrice(productId: string, body: { supplierId: string; amount: number; price: number; currency: string }): Promise<void> {
  return apiRequest(`/supply/material/${q(productId)}/supplier-stepwise`, post(body));
}

export function deleteStepwisePrice(productId: string, id: string): Promise<void> {
  return apiRequest(`/supply/material/${q(productId)}/supplier-stepwise/${q(id)}`, { method: 'DELETE' });
}

export async function customsItems(productId: string): Promise<CustomsItem[]> {
  return toRows<CustomsItem>(await apiRequest(`/supply/material/${q(productId)}/customs-items`));
}

export function saveCustomsItem(productId: string, body: Record<string, unknown>): Promise<void> {
  return apiRequest(`/supply/material/${q(productId)}/customs-items`, post(body));
}

export function deleteCustomsItem(productId: string, id: string): Promise<void> {
  return apiRequest(`/supply/material/${q(productId)}/customs-items/${q(id)}`, { method: 'DELETE' });
}

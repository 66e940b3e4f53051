// Line records the full editor keeps until saving, and the rules of its supplier lines.
import type { PriceTier } from './types';

export interface ChildFormLine {
  key: string;
  childSkuId: string | null;
  childSkuCode?: string;
  quantity: number | null;
  wastePct: number | null;
}

export interface SupplierFormLine {
  key: string;
  supplierId: string | null;
  unitPrice: number | null;
  moq: number | null;
  deliveryCycleDays: number | null;
  isDefault: boolean;
  tiers: PriceTier[];
}

let seq = 0;
/** New lines get a temporary id "tmp-" + the time (with a counter so two in one millisecond differ). */
export function tmpId(): string {
  seq += 1;
  return `tmp-${Date.now()}${seq > 1 ? `-${seq}` : ''}`;
}

export const newChildLine = (): ChildFormLine => ({ key: tmpId(), childSkuId: null, quantity: 1, wastePct: 0 });

/** The first supplier line added is the default. */
export function addSupplierLine(lines: readonly SupplierFormLine[]): SupplierFormLine[] {
  return [...lines, { key: tmpId(), supplierId: null, unitPrice: null, moq: null, deliveryCycleDays: null, isDefault: lines.length === 0, tiers: [] }];
}

/** Turning one line's default on turns all others off; turning it off leaves no default. */
export function setDefaultLine(lines: readonly SupplierFormLine[], key: string, on: boolean): SupplierFormLine[] {
  return lines.map((l) => (l.key === key ? { ...l, isDefault: on } : on ? { ...l, isDefault: false } : l));
}

/** The line whose price becomes the product's default price: the default one, else the first. */
export function priceLine(lines: readonly SupplierFormLine[]): SupplierFormLine | undefined {
  return lines.find((l) => l.isDefault) ?? lines[0];
}

export const num = (v: unknown): number | null => {
  if (v == null || v === '') return null;
  const n = Number(v);
  return Number.isFinite(n) ? n : null;
};

// The rules of the product-relation screens (pairing, templates, assembly orders, BOM, quotes) as
// plain functions, so that what a screen sends and offers can be checked without rendering it.
import type { ChipColour, StatusTable } from '../../core/components/StatusChip';

// ---- pairing ----

/** What a pairing save sends: null when the box was emptied, so the server really clears it. */
export function pairingBody(input: string): { asin: string | null } {
  const v = input.trim();
  return { asin: v === '' ? null : v };
}

/** True when the box differs from what the server holds (a missing pairing counts as empty). */
export function pairingChanged(input: string, stored: string | null | undefined): boolean {
  return input.trim() !== (stored ?? '').trim();
}

// ---- assembly templates ----

export interface TemplateLineInput {
  childSkuId?: string | null;
  quantity?: string | number | null;
  wastePct?: string | number | null;
}

export interface TemplateComponent {
  childSkuId: string;
  quantity: number;
  wastePct: number;
}

export type Checked<T> = { ok: true; value: T } | { ok: false; key: string; text: string };

const readNumber = (v: unknown): number => {
  if (v == null || (typeof v === 'string' && v.trim() === '')) return NaN;
  return Number(v);
};

/** Lines that name a product, with quantity 1 and loss 0 where the input cannot be read. */
export function templateComponents(lines: TemplateLineInput[]): TemplateComponent[] {
  return lines
    .filter((l) => !!l.childSkuId)
    .map((l) => {
      const q = readNumber(l.quantity);
      const w = readNumber(l.wastePct);
      return { childSkuId: String(l.childSkuId), quantity: Number.isFinite(q) && q !== 0 ? q : 1, wastePct: Number.isFinite(w) ? w : 0 };
    });
}

/** The checks of "创建模板", in the order a person meets them. */
export function checkTemplate(parentSkuId: string | null | undefined, lines: TemplateLineInput[]): Checked<TemplateComponent[]> {
  if (!parentSkuId) return { ok: false, key: 'assembly.parentRequired', text: '请选择父 SKU' };
  const components = templateComponents(lines);
  if (components.length === 0) return { ok: false, key: 'assembly.linesRequired', text: '至少添加 1 条子件' };
  const seen = new Set<string>();
  for (const c of components) {
    if (seen.has(c.childSkuId)) return { ok: false, key: 'assembly.duplicateChild', text: '子件 SKU 重复' };
    seen.add(c.childSkuId);
  }
  return { ok: true, value: components };
}

/** A line chip: "A-1 ×2 (+5%)". */
export function lineChipText(line: { childSkuCode?: string | null; childSkuId?: string | null; quantity?: number | null; wastePct?: number | null }): string {
  const name = line.childSkuCode || line.childSkuId || '';
  const waste = (line.wastePct ?? 0) > 0 ? ` (+${line.wastePct}%)` : '';
  return `${name} ×${line.quantity ?? ''}${waste}`;
}

// ---- assembly orders ----

export const kAssemblyStates: StatusTable = {
  '1': { labelKey: 'assemblyExec.status.1', label: '待组装', colour: 'warning' },
  '2': { labelKey: 'assemblyExec.status.2', label: '组装中', colour: 'primary' },
  '3': { labelKey: 'assemblyExec.status.3', label: '已完成', colour: 'success' },
  '4': { labelKey: 'assemblyExec.status.4', label: '部分完成', colour: 'warning' },
  '5': { labelKey: 'assemblyExec.status.5', label: '已取消', colour: 'danger' },
};

export const kAssemblyTypes: StatusTable = {
  ass: { labelKey: 'assemblyExec.type.ass', label: '组装', colour: 'primary' },
  dis: { labelKey: 'assemblyExec.type.dis', label: '拆分', colour: 'info' },
};

export type AssemblyAction = 'record' | 'changeAmount' | 'stop' | 'reset' | 'cancel';

export interface AssemblyRowState {
  ftype?: string | null;
  auditStatus?: number | null;
  amountHandle?: number | null;
}

/** The row actions the server accepts for an order in this state (each one is offered only then). */
export function assemblyActions(o: AssemblyRowState): AssemblyAction[] {
  const state = Number(o.auditStatus ?? 1);
  const handled = Number(o.amountHandle ?? 0);
  const open = state !== 3 && state !== 5;
  const out: AssemblyAction[] = [];
  if (state === 1 || state === 2) out.push('record');
  if (o.ftype === 'ass' && open) out.push('changeAmount');
  if (open) out.push('stop');
  // Reset brings a cancelled order back only while nothing was posted; it never undoes postings.
  if (state === 5 && handled === 0) out.push('reset');
  // Deleting is cancelling, and only an order not yet started can be cancelled.
  if (state === 1) out.push('cancel');
  return out;
}

/** The new quantity typed in "改数量": a finite number ≥ 0, else null. */
export function readNewAmount(text: string | undefined): number | null {
  if (text == null || text.trim() === '') return null;
  const n = Number(text.trim());
  return Number.isFinite(n) && n >= 0 ? n : null;
}

// ---- BOM ----

export interface BomNode {
  skuId: string;
  skuCode?: string | null;
  productName?: string | null;
  kind?: string | null;
  quantity?: number | null;
  wastePct?: number | null;
  cycle?: boolean;
  children?: BomNode[];
}

export interface BomRow {
  key: string;
  depth: number;
  indent: number;
  node: BomNode;
}

export const kBomIndentPx = 24;

/** The tree as rows, depth first; a node closing a loop is shown without anything below it. */
export function flattenBom(root: BomNode | null | undefined): BomRow[] {
  const out: BomRow[] = [];
  const walk = (n: BomNode, depth: number, key: string) => {
    out.push({ key, depth, indent: depth * kBomIndentPx, node: n });
    if (n.cycle) return;
    (n.children ?? []).forEach((c, i) => walk(c, depth + 1, `${key}.${i}`));
  };
  if (root) walk(root, 0, '0');
  return out;
}

// ---- quotes ----

export const kDefaultQuantities = '1, 10, 50, 100, 500, 1000';

/** Quantities from the typed text: split at commas (both widths) and white space, finite and > 0. */
export function readQuantities(text: string): number[] {
  return text
    .split(/[,，\s]+/)
    .filter((p) => p !== '')
    .map(Number)
    .filter((n) => Number.isFinite(n) && n > 0);
}

export interface QuoteReply {
  unitPrice?: unknown;
  currency?: string | null;
  tier?: string | null;
}

export interface QuoteRow {
  qty: number;
  tier: string;
  tierColour: ChipColour;
  unitPrice: string;
  currency: string;
  total: string;
}

export function tierColour(tier: string): ChipColour {
  if (tier === 'no_supplier') return 'danger';
  if (tier === 'default') return 'default';
  return 'success';
}

/** One result row; a reply without a numeric price shows "-" for price and total. */
export function quoteRow(qty: number, reply: QuoteReply): QuoteRow {
  const price = typeof reply.unitPrice === 'number' && Number.isFinite(reply.unitPrice) ? reply.unitPrice : null;
  const currency = reply.currency ?? '';
  const tier = reply.tier ?? '';
  const total = price == null ? null : Math.round(price * qty * 100 + Number.EPSILON) / 100;
  return {
    qty,
    tier,
    tierColour: tierColour(tier),
    unitPrice: price == null ? '-' : price.toFixed(4),
    currency: currency || '-',
    total: total == null ? '-' : `${total.toFixed(2)}${currency ? ` ${currency}` : ''}`,
  };
}

// ---- stock cycles ----

/** "周转目标天数": unreadable or 0 → 30. */
export function cycleDaysOf(v: unknown): number {
  const n = readNumber(v);
  return Number.isFinite(n) && n !== 0 ? n : 30;
}

export type QuoteRun = { ok: true; rows: QuoteRow[] } | { ok: false; qty: number; error: unknown };

/**
 * Asks each quantity in turn (never in parallel, so the server sees them in the typed order); the
 * first failure ends the run and none of its rows are kept.
 */
export async function lookupQuotes(quantities: number[], ask: (qty: number) => Promise<QuoteReply>): Promise<QuoteRun> {
  const rows: QuoteRow[] = [];
  for (const qty of quantities) {
    try {
      rows.push(quoteRow(qty, await ask(qty)));
    } catch (error) {
      return { ok: false, qty, error };
    }
  }
  return { ok: true, rows };
}

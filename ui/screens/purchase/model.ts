// The pure rules of the counterpart screens: the supplier filter, the bodies the dialogs send, the
// lines of a customer bulk import and the quantity a quote may be asked for.
import { formToBody, type BodySpec } from '../../core/hooks/formToBody';
import type { Supplier } from './types';

/** Suppliers of one type (none: all) whose short name, code, contact or full name holds the text, any case. */
export function filterSuppliers(list: readonly Supplier[], type: string | null | undefined, search: string): Supplier[] {
  const needle = search.trim().toLowerCase();
  return list.filter((s) => {
    if (type && s.supplierType !== type) return false;
    if (!needle) return true;
    return [s.shortName, s.supplierCode, s.contactName, s.fullName].some((v) => typeof v === 'string' && v.toLowerCase().includes(needle));
  });
}

const kSupplierSpec: BodySpec = {
  shortName: 'text',
  fullName: 'text',
  supplierCode: 'text',
  supplierType: 'text',
  contactName: 'text',
  contactPhone: 'text',
  contactEmail: 'text',
  countryCode: 'text',
  paymentTerms: 'text',
  currencyCode: 'text',
  shopLink: 'text',
  address: 'text',
  remark: 'text',
  isPreferred: 'boolean',
};

function parsed(v: unknown, parse: (s: string) => number, fallback: number): number {
  if (typeof v === 'number') return Number.isFinite(v) ? v : fallback;
  const n = parse(String(v ?? '').trim());
  return Number.isFinite(n) ? n : fallback;
}

/**
 * The supplier dialog's body: texts trimmed, empty ones left out of a create and sent as null in an
 * edit (so an emptied field is cleared on the server); the lead time as an integer, else 30 days;
 * the rating as a number, else 0.
 */
export function supplierBody(values: Record<string, unknown>, editing: Supplier | null): Record<string, unknown> {
  const body = formToBody(values, kSupplierSpec, editing ? { mode: 'edit', initial: editing as unknown as Record<string, unknown> } : { mode: 'create' });
  body.leadTimeDays = Math.trunc(parsed(values.leadTimeDays, (s) => parseInt(s, 10), 30));
  body.rating = parsed(values.rating, (s) => parseFloat(s), 0);
  return body;
}

const kCustomerSpec: BodySpec = {
  name: 'text',
  number: 'text',
  fullName: 'text',
  ftype: 'text',
  contacts: 'text',
  phoneNum: 'text',
  shopLink: 'text',
  address: 'text',
  contactInfo: 'text',
  remark: 'text',
};

export function customerBody(values: Record<string, unknown>, editing: Record<string, unknown> | null): Record<string, unknown> {
  return formToBody(values, kCustomerSpec, editing ? { mode: 'edit', initial: editing } : { mode: 'create' });
}

const kInvoiceSpec: BodySpec = {
  company: 'text',
  companySimple: 'text',
  country: 'text',
  billTo: 'text',
  province: 'text',
  city: 'text',
  address: 'text',
  bank: 'text',
  account: 'text',
  phone: 'text',
  abn: 'text',
  rate: 'text',
  remark: 'text',
};

export function invoiceBody(values: Record<string, unknown>, editing: Record<string, unknown> | null): Record<string, unknown> {
  return formToBody(values, kInvoiceSpec, editing ? { mode: 'edit', initial: editing } : { mode: 'create' });
}

const kImportColumns = ['name', 'number', 'ftype', 'contacts', 'phoneNum', 'address'] as const;

/**
 * Rows of the bulk import text: one customer per non-blank line, tab-separated name, code,
 * category, contact, phone and address; parts trimmed, empty parts left out, lines without a name
 * dropped.
 */
export function parseCustomerLines(text: string): Record<string, string>[] {
  const rows: Record<string, string>[] = [];
  for (const line of text.split(/\r?\n/)) {
    if (!line.trim()) continue;
    const parts = line.split('\t');
    const row: Record<string, string> = {};
    kImportColumns.forEach((key, i) => {
      const v = (parts[i] ?? '').trim();
      if (v) row[key] = v;
    });
    if (row.name) rows.push(row);
  }
  return rows;
}

/** The quantity a quote may be asked for: an integer above 0, else null (nothing is sent). */
export function quoteQuantity(v: unknown): number | null {
  const n = typeof v === 'number' ? v : typeof v === 'string' && /^\s*\d+\s*$/.test(v) ? Number(v) : NaN;
  return Number.isSafeInteger(n) && n > 0 ? n : null;
}

/** "∞" for a tier without an upper limit. */
export function tierRange(minQty: number, maxQty: number | null | undefined): string {
  return `${minQty} - ${maxQty == null ? '∞' : maxQty}`;
}

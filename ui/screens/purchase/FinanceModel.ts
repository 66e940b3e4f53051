// The rules of the purchase finance documents screen: the number shown, the search over the loaded
// rows, and the bodies of a new document and of a payment.
import { formToBody, type BodySpec } from '../../core/hooks/formToBody';
import type { FinanceDocument } from './types';

/** The document's number, else the first 8 characters of its id. */
export function financeNumber(doc: Pick<FinanceDocument, 'id' | 'formNo'>): string {
  return doc.formNo || doc.id.slice(0, 8);
}

/** The rows whose number, order number or supplier holds the text, any case; all when it is blank. */
export function filterFinance(rows: readonly FinanceDocument[], search: string): FinanceDocument[] {
  const needle = search.trim().toLowerCase();
  if (!needle) return [...rows];
  return rows.filter((r) => [r.formNo, r.poNumber, r.supplierName].some((v) => typeof v === 'string' && v.toLowerCase().includes(needle)));
}

/** The list request: the search only when not blank, the type only when chosen. */
export function financeQuery(search: string, formType: string | null | undefined): Record<string, unknown> {
  const q: Record<string, unknown> = {};
  if (search.trim()) q.search = search.trim();
  if (formType) q.formType = formType;
  return q;
}

/** An amount field above 0, as a number; null otherwise. */
export function positiveAmount(v: unknown): number | null {
  const n = typeof v === 'number' ? v : Number(String(v ?? '').trim());
  return String(v ?? '').trim() !== '' && Number.isFinite(n) && n > 0 ? n : null;
}

const kDocumentSpec: BodySpec = {
  formType: 'text',
  supplierId: 'value',
  purchaseOrderId: 'text',
  currency: 'text',
  invoiceDate: 'date',
  dueDate: 'date',
  remark: 'text',
};

/** The new document's body, or null when the amount is not above 0. */
export function documentBody(values: Record<string, unknown>): Record<string, unknown> | null {
  const amount = positiveAmount(values.amount);
  if (amount == null) return null;
  const body = formToBody(values, kDocumentSpec, { mode: 'create' });
  if (!body.currency) body.currency = 'CNY';
  if (!body.formType) body.formType = 'invoice';
  return { ...body, amount };
}

const kPaymentSpec: BodySpec = { method: 'text', paidAt: 'date', reference: 'text', remark: 'text' };

/** A payment's body, or null when the amount is not above 0. */
export function financePaymentBody(values: Record<string, unknown>): Record<string, unknown> | null {
  const amount = positiveAmount(values.amount);
  if (amount == null) return null;
  const body = formToBody(values, kPaymentSpec, { mode: 'create' });
  if (!body.method) body.method = 'bank_transfer';
  return { amount, ...body };
}

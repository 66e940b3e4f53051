// The rules of paying for purchase order lines: what the amount fields send, what a freight
// allocation asks for, and the figures a line card shows.
import type { FreightShare, PoLine } from './types';

/** A decimal field's value; 0 when empty or not a number. */
export function decimalOf(text: string | null | undefined): number {
  const n = parseFloat(String(text ?? ''));
  return Number.isFinite(n) ? n : 0;
}

/**
 * The amounts of a payment request or posting; null when neither is above 0. A negative amount
 * beside a positive one is sent as typed, for the server to judge.
 */
export function paymentAmounts(cost: string, ship: string): { costAmount: number; shipAmount: number } | null {
  const costAmount = decimalOf(cost);
  const shipAmount = decimalOf(ship);
  if (costAmount <= 0 && shipAmount <= 0) return null;
  return { costAmount, shipAmount };
}

/**
 * The allocation request for an order's lines, or null when the total is not above 0. A line's
 * weight is sent only when it is a number other than 0; without weights the server splits by amount.
 */
export function allocationRequest(lines: readonly Pick<PoLine, 'id'>[], weights: Readonly<Record<string, string>>, total: string): Record<string, unknown> | null {
  const totalFee = decimalOf(total);
  if (totalFee <= 0) return null;
  return {
    totalFee,
    lines: lines.map((l) => {
      const w = decimalOf(weights[l.id]);
      return w !== 0 ? { poItemId: l.id, weight: w } : { poItemId: l.id };
    }),
  };
}

/** What posting the held shares sends: exactly the fees the server computed, nothing re-derived. */
export function postingRequest(shares: readonly FreightShare[]): { lines: FreightShare[] } {
  return { lines: shares.map((s) => ({ poItemId: s.poItemId, itemFee: s.itemFee })) };
}

/** The line's amount (`orderprice`, else `amount`, else 0) and what has been paid of it. */
export function lineFigures(line: PoLine): { order: number; paid: number } {
  return { order: line.orderprice ?? line.amount ?? 0, paid: line.totalpay ?? 0 };
}

export function lineCode(line: PoLine): string {
  return line.productCode || line.skuCode || line.skuId;
}

// Splitting an order's freight over its lines and posting the shares as freight payments: one hook
// behind both the payment drawer's tab and the workbench's dialog. The split is the server's; the
// page holds the last successful reply and posts exactly those fees.
import { App as AntApp } from 'antd';
import { useCallback, useState } from 'react';
import { useAction } from '../../core/hooks/useAction';
import { paymentApi } from './api';
import { allocationRequest, postingRequest } from './PaymentWorkbenchModel';
import { usePurchaseTexts } from './texts';
import type { FreightShare, PoLine } from './types';

export interface FreightAllocation {
  total: string;
  setTotal: (v: string) => void;
  weights: Record<string, string>;
  setWeight: (lineId: string, v: string) => void;
  /** The shares of the last successful allocation; null before one or after posting. */
  shares: FreightShare[] | null;
  feeOf: (lineId: string) => number | null;
  allocate: (lines: readonly PoLine[]) => Promise<void>;
  post: () => Promise<boolean>;
  busy: boolean;
}

/** `allocateFailure` prefixes a failed split ("分摊失败" in the drawer, "失败" in the dialog). */
export function useFreightAllocation(opts: { allocateFailure: string; onPosted?: () => void | Promise<void> }): FreightAllocation {
  const { tx } = usePurchaseTexts();
  const { message } = AntApp.useApp();
  const { run, busy } = useAction();
  const [total, setTotal] = useState('');
  const [weights, setWeights] = useState<Record<string, string>>({});
  const [shares, setShares] = useState<FreightShare[] | null>(null);
  const { allocateFailure, onPosted } = opts;

  const setWeight = useCallback((lineId: string, v: string) => setWeights((w) => ({ ...w, [lineId]: v })), []);

  const allocate = async (lines: readonly PoLine[]) => {
    const body = allocationRequest(lines, weights, total);
    if (!body) {
      void message.error(tx('poFreight.needTotal', '请填写总运费'));
      return;
    }
    // A failed split keeps the shares held before it.
    await run(() => paymentApi.allocateFreight(body), {
      success: tx('poFreight.allocated', '已计算分摊'),
      failure: allocateFailure,
      onSuccess: (reply) => setShares(Array.isArray(reply) ? reply : []),
    });
  };

  const post = async () => {
    if (!shares) return false;
    const res = await run(() => paymentApi.postFreight(postingRequest(shares)), {
      running: tx('poFreight.posting', '入账中...'),
      success: tx('poFreight.posted', '分摊运费已作为 ship 付款入账'),
      failure: tx('poFreight.failed', '失败'),
      onSuccess: async () => {
        setShares(null);
        await onPosted?.();
      },
    });
    return res.ok;
  };

  const feeOf = (lineId: string) => shares?.find((s) => s.poItemId === lineId)?.itemFee ?? null;

  return { total, setTotal, weights, setWeight, shares, feeOf, allocate, post, busy };
}

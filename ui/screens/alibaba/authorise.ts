// Pieces of the authorisation round trip that the landing and authorisation screens share, and the
// sync toast. The grant page opens in a new window of the web view (the desktop shell's browser);
// only web addresses are opened.
import { openWebAddress } from '../catalogue/links';
import type { Tx } from './accountsParts';

export function openGrantPage(url: string): boolean {
  return openWebAddress(url);
}

/** "{mode}: 拉取 {n} 单 / 入库 {n}"; absent counts are 0. */
export function syncToast(tx: Tx, r: { mode?: string | null; totalFetched?: number | null; inserted?: number | null }, fallbackMode: string): string {
  return tx('common.syncDone', '{{mode}}: 拉取 {{fetched}} 单 / 入库 {{inserted}}', {
    mode: r.mode || fallbackMode,
    fetched: r.totalFetched ?? 0,
    inserted: r.inserted ?? 0,
  });
}

/** "已保存(mock 模式): {account}" for a sandbox grant, "已激活: {account}" for a live one. */
export function callbackToast(tx: Tx, r: { mode?: string | null; accountId?: string | null } | undefined): string {
  const head = r?.mode === 'mock' ? tx('common.savedMock', '已保存(mock 模式)') : tx('common.activated', '已激活');
  return `${head}: ${r?.accountId ?? ''}`;
}

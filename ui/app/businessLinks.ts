// Links into the business view delivered by the desktop's deep-link channel:
// corvex-supply://business?view=replenishment|inventory&… → /business?view=…&…
export const kBusinessDestinationKey = 'ops-business-destination';
const kViews = ['replenishment', 'inventory'];
const kCopiedKeys = ['shopId', 'marketplace', 'marketplaceId', 'asin', 'sku', 'from', 'to', 'timezone', 'dateBasis', 'currency'];
const kMaxValueLength = 256;
const kDate = /^\d{4}-\d{2}-\d{2}$/;

function hasControl(s: string): boolean {
  for (let i = 0; i < s.length; i += 1) {
    const c = s.charCodeAt(i);
    if (c <= 31 || c === 127) return true;
  }
  return false;
}

/** The in-app path a business link opens, or null when the link is not acceptable. */
export function businessLinkPath(link: string): string | null {
  let url: URL;
  try {
    url = new URL(link);
  } catch {
    return null;
  }
  if (url.protocol !== 'corvex-supply:' || url.hostname !== 'business') return null;
  if (url.pathname !== '' || url.username !== '' || url.password !== '' || url.port !== '') return null;
  // An empty fragment ("#") leaves hash empty, so look at the text itself too.
  if (url.hash !== '' || link.includes('#')) return null;
  const q = url.searchParams;
  const view = q.get('view');
  if (view == null || !kViews.includes(view)) return null;
  const out = new URLSearchParams();
  out.set('view', view);
  for (const key of kCopiedKeys) {
    const v = q.get(key);
    if (v == null) continue;
    if (v.length > kMaxValueLength || hasControl(v)) return null;
    out.set(key, v);
  }
  const from = out.get('from');
  const to = out.get('to');
  if (from != null && !kDate.test(from)) return null;
  if (to != null && !kDate.test(to)) return null;
  if (from != null && to != null && from > to) return null;
  return '/business?' + out.toString();
}

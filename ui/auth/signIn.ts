// Password sign-in and the single-sign-on ticket exchange against the suite's authentication server.
import { apiBase } from '../core/config';
import { checkProductScope, replyScopes, type TokenReply } from './renew';
import { bumpEpoch, getDefaultProductId, getEpoch, kSessionChanged, type TokenRecord } from './session';

export const kHeadlessFailed = '登录失败，请检查公司名称、用户名和密码';

export function recordFromReply(reply: TokenReply, now = Date.now()): TokenRecord {
  return {
    accessToken: reply.access_token ?? '',
    refreshToken: reply.refresh_token ?? '',
    idToken: reply.id_token ?? '',
    expiresAt: Math.floor(now + Number(reply.expires_in) * 1000),
    orgId: reply.org_id ?? '',
    scopes: Array.isArray(reply.scopes) ? reply.scopes : [],
  };
}

async function readJson(res: Response): Promise<TokenReply> {
  try {
    return (await res.json()) as TokenReply;
  } catch {
    return {};
  }
}

/** Signs in with company, user name and password; checks the product scopes; stores nothing. */
export async function headlessLogin(companyName: string, username: string, password: string): Promise<TokenRecord> {
  const start = bumpEpoch();
  const res = await fetch(apiBase() + '/auth/headless-login', {
    method: 'POST',
    credentials: 'include',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ companyName, username, password, productId: getDefaultProductId() }),
  });
  const reply = await readJson(res);
  if (!res.ok) throw new Error(typeof reply.message === 'string' && reply.message ? reply.message : kHeadlessFailed);
  if (getEpoch() !== start) throw new Error(kSessionChanged);
  checkProductScope(replyScopes(reply));
  return recordFromReply(reply);
}

export interface SsoExchange {
  record: TokenRecord;
  email: string;
  enterpriseId: string;
}

const exchanges = new Map<string, Promise<SsoExchange>>();

async function exchangeOnce(ticket: string): Promise<SsoExchange> {
  const res = await fetch(apiBase() + '/auth/sso/exchange', {
    method: 'POST',
    credentials: 'include',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ ticket, productId: getDefaultProductId() }),
  });
  const reply = await readJson(res);
  if (!res.ok) throw new Error(typeof reply.message === 'string' && reply.message ? reply.message : `HTTP ${res.status}`);
  checkProductScope(replyScopes(reply));
  return { record: recordFromReply(reply), email: reply.email ?? '', enterpriseId: reply.enterprise_id ?? '' };
}

// The shell keeps an announced sign-on result queued as well, and the page reloads after a successful
// exchange; without a memory that outlives the reload, the reloaded page would drain the queued copy,
// exchange the spent ticket again and replace the workspace with the failure view.
const kRedeemedTicketsKey = 'corvex_sso_redeemed';
const kRedeemedTicketsKept = 20;

function redeemedTickets(): string[] {
  try {
    const v: unknown = JSON.parse(sessionStorage.getItem(kRedeemedTicketsKey) ?? '[]');
    return Array.isArray(v) ? v.filter((x): x is string => typeof x === 'string') : [];
  } catch {
    return [];
  }
}

function rememberRedeemed(ticket: string): void {
  try {
    const kept = [ticket, ...redeemedTickets().filter((t) => t !== ticket)].slice(0, kRedeemedTicketsKept);
    sessionStorage.setItem(kRedeemedTicketsKey, JSON.stringify(kept));
  } catch {
    // storage unusable: the failure view may show for a repeated result, nothing worse
  }
}

/** True when the result query carries a ticket this window already exchanged successfully. */
export function isRedeemedSsoResult(query: string): boolean {
  const ticket = new URLSearchParams(query).get('ticket');
  return !!ticket && redeemedTickets().includes(ticket);
}

/** Exchanges a ticket at most once per page load; a second caller shares the first outcome. */
export function exchangeSsoTicket(ticket: string): Promise<SsoExchange> {
  let p = exchanges.get(ticket);
  if (!p) {
    p = exchangeOnce(ticket).then((outcome) => {
      rememberRedeemed(ticket);
      return outcome;
    });
    exchanges.set(ticket, p);
  }
  return p;
}

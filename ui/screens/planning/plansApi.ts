// Calls of the purchase plan screens (apiFetch: the screen reads the status) and the template
// screen (apiRequest).
import { apiFetch, apiRequest, toRows } from '../../core/api';
import type { Plan, PlanTemplate } from './plansModel';

const kPlans = '/supply/purchase/plans';
const kTemplates = '/supply/purchase-plan-templates';

/** A refused request: the status and the reply text, as the toasts show them. */
export class PlanRequestError extends Error {
  constructor(
    readonly status: number,
    readonly text: string,
  ) {
    super(`${status} ${text}`);
  }
}

function jsonInit(method: string, body?: unknown): RequestInit {
  return body === undefined ? { method } : { method, headers: { 'content-type': 'application/json' }, body: JSON.stringify(body) };
}

async function call(path: string, init: RequestInit): Promise<unknown> {
  const res = await apiFetch(path, init);
  const text = await res.text().catch(() => '');
  if (!res.ok) throw new PlanRequestError(res.status, replyText(text));
  if (!text) return undefined;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return text;
  }
}

/** The server's `message` when the reply carries one, else the text itself. */
export function replyText(text: string): string {
  try {
    const parsed = JSON.parse(text) as { message?: unknown };
    if (parsed && typeof parsed.message === 'string' && parsed.message) return parsed.message;
  } catch {
    // not JSON: shown as it is
  }
  return text;
}

const id = (v: string) => encodeURIComponent(v);

export const plansApi = {
  list: async (body: Record<string, unknown>) => toRows<Plan>(await call(`${kPlans}/list`, jsonInit('POST', body))),
  create: async (body: Record<string, unknown>) => (await call(kPlans, jsonInit('POST', body))) as { id?: string },
  status: (planId: string, target: string, extra: { comment?: string }) => call(`${kPlans}/${id(planId)}/status`, jsonInit('POST', { target, ...extra })),
  detail: async (planId: string) => (await call(`${kPlans}/${id(planId)}/detail`, jsonInit('GET'))) as Plan,
  allocate: (planId: string, materials: Record<string, unknown>[]) => call(`${kPlans}/${id(planId)}/warehouse-materials`, jsonInit('PUT', { materials })),
};

const json = (method: string, body?: unknown): RequestInit => jsonInit(method, body);

export const templatesApi = {
  list: async () => toRows<PlanTemplate>(await apiRequest(kTemplates)),
  get: (templateId: string) => apiRequest<{ model: PlanTemplate; items: unknown[] }>(`${kTemplates}/${id(templateId)}`),
  create: (body: Record<string, unknown>) => apiRequest(kTemplates, json('POST', body)),
  update: (templateId: string, body: Record<string, unknown>) => apiRequest(`${kTemplates}/${id(templateId)}`, json('PATCH', body)),
  remove: (templateId: string) => apiRequest(`${kTemplates}/${id(templateId)}`, { method: 'DELETE' }),
  materialize: (templateId: string) => apiRequest<unknown>(`${kTemplates}/${id(templateId)}/materialize`, { method: 'POST' }),
  markRun: (templateId: string) => apiRequest(`${kTemplates}/${id(templateId)}/mark-run`, { method: 'POST' }),
};

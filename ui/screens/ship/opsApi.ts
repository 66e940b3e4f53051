// Requests of the shipping plan, pick order, shipment handling and label screens: one function per
// server operation.
import { ApiError, apiFetch, apiRequest } from '../../core/api';

const enc = encodeURIComponent;
const post = (body: unknown): RequestInit => ({ method: 'POST', body: JSON.stringify(body) });
const patch = (body: unknown): RequestInit => ({ method: 'PATCH', body: JSON.stringify(body) });
const del: RequestInit = { method: 'DELETE' };

async function bytesOf(path: string): Promise<Blob> {
  const res = await apiFetch(path);
  if (!res.ok) throw new ApiError(String(res.status), res.status);
  return res.blob();
}

export const shipOpsApi = {
  listPlans: (body: Record<string, unknown>) => apiRequest<unknown>('/supply/ship/plans/list', post(body)),
  createPlan: (body: Record<string, unknown>) => apiRequest<unknown>('/supply/ship/plans', post(body)),
  updatePlan: (id: string, body: Record<string, unknown>) => apiRequest<unknown>(`/supply/ship/plans/${enc(id)}`, patch(body)),
  deletePlan: (id: string) => apiRequest<unknown>(`/supply/ship/plans/${enc(id)}`, del),

  listPicks: (body: Record<string, unknown>) => apiRequest<unknown>('/supply/ship/pick-order/list', post(body)),
  createPick: (body: Record<string, unknown>) => apiRequest<unknown>('/supply/ship/pick-order', post(body)),
  pickCommand: (id: string, action: 'start' | 'finish') => apiRequest<unknown>(`/supply/ship/pick-order/${enc(id)}/${action}`, post({})),
  deletePick: (id: string) => apiRequest<unknown>(`/supply/ship/pick-order/${enc(id)}`, del),

  listHandling: (body: Record<string, unknown>) => apiRequest<unknown>('/supply/ship/handling/list', post(body)),
  getHandling: (id: string) => apiRequest<unknown>(`/supply/ship/handling/${enc(id)}`),
  createHandling: (body: Record<string, unknown>) => apiRequest<{ id: string }>('/supply/ship/handling', post(body)),
  handlingCommand: (id: string, action: string) => apiRequest<unknown>(`/supply/ship/handling/${enc(id)}/${enc(action)}`, post({})),
  addBox: (body: Record<string, unknown>) => apiRequest<unknown>('/supply/ship/handling/box', post(body)),

  /** Forms to choose from: the first 100, narrowed by the typed text when there is one. */
  listForms: (search: string) => {
    const s = search.trim();
    return apiRequest<unknown>('/supply/ship/forms/list', post({ page: 1, pageSize: 100, ...(s ? { search: s } : {}) }));
  },
  formDetail: (id: string) => apiRequest<unknown>(`/supply/ship/forms/id/${enc(id)}`),
  pickListPdf: (id: string) => bytesOf(`/supply/ship/forms/${enc(id)}/pick-list-pdf`),
  formQrCode: (id: string) => bytesOf(`/supply/ship/forms/${enc(id)}/qrcode`),

  listTemplates: () => apiRequest<unknown>('/supply/print-template/list', post({})),
  createTemplate: (body: Record<string, unknown>) => apiRequest<unknown>('/supply/print-template', post(body)),
  updateTemplate: (id: string, body: Record<string, unknown>) => apiRequest<unknown>(`/supply/print-template/${enc(id)}`, patch(body)),
  deleteTemplate: (id: string) => apiRequest<unknown>(`/supply/print-template/${enc(id)}`, del),
};

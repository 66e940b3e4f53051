// The dashboard's calls: the overview, and "一键同步", which asks every synchronised source to
// refresh at once and waits for all of them, whatever each answers.
import { apiRequest, toRows } from '../../core/api';
import type { Overview } from './types';

const post = (body: unknown = {}): RequestInit => ({ method: 'POST', body: JSON.stringify(body) });

export const dashboardApi = {
  overview: () => apiRequest<Overview>('/supply/overview'),

  /**
   * FBA inventory and every 1688 authorisation, all in parallel. A failing source (or a missing
   * list of authorisations) is left out without a word: the others still run, and the caller
   * reloads the overview once everything has settled, which shows what did refresh.
   */
  syncAll: async (): Promise<void> => {
    const fba = apiRequest('/supply/fba-inventory/sync', post());
    const alibaba = apiRequest<unknown>('/supply/alibaba/credentials').then((reply) =>
      Promise.allSettled(
        toRows<{ id?: unknown }>(reply)
          .filter((c) => c && c.id != null && String(c.id) !== '')
          .map((c) => apiRequest(`/supply/alibaba/credentials/${encodeURIComponent(String(c.id))}/sync`, post())),
      ),
    );
    await Promise.allSettled([fba, alibaba]);
  },
};

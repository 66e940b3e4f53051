// Asynchronous export jobs of the server ("/supply/download-reports").
import { apiRequest, toRows } from './api';

export type DownloadType = 'inventory' | 'orders' | 'purchase' | 'ship' | 'material';
export type DownloadStatus = 'pending' | 'running' | 'done' | 'failed';

export interface DownloadJob {
  id: string;
  ftype: DownloadType | string;
  status: DownloadStatus | string;
  rowsCount?: number | null;
  fileSizeBytes?: number | null;
  createTime?: string | null;
  doneTime?: string | null;
  contentUrl?: string | null;
}

export const downloadReportsApi = {
  list: async (): Promise<DownloadJob[]> => toRows<DownloadJob>(await apiRequest('/supply/download-reports')),
  get: (id: string) => apiRequest<DownloadJob>(`/supply/download-reports/${encodeURIComponent(id)}`),
  create: (ftype: string, shopId?: string) =>
    apiRequest<DownloadJob>('/supply/download-reports', {
      method: 'POST',
      body: JSON.stringify(shopId ? { ftype, shopId } : { ftype }),
    }),
  remove: (id: string) => apiRequest<void>(`/supply/download-reports/${encodeURIComponent(id)}`, { method: 'DELETE' }),
};

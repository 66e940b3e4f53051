// Files handed to the user and taken from the user: server-made files, CSVs built here, uploads.
import { apiFetch, apiRequest, buildCsv, saveCsv, saveFile, saveServerCsv, todayStamp } from './api';

export { buildCsv, saveCsv, saveFile, saveServerCsv, todayStamp };

/**
 * Fetches a server-made file and saves it under `fileName`. A failure raises
 * `failureText + ": " + status` for the action helper's toast.
 */
export async function downloadServerFile(path: string, fileName: string, failureText: string, init: RequestInit = {}): Promise<void> {
  const res = await apiFetch(path, init);
  if (!res.ok) throw new Error(`${failureText}: ${res.status}`);
  saveFile(await res.blob(), fileName);
}

/** Saves rows as "<name>_YYYY-MM-DD.csv"; an export without rows raises instead of saving an empty file. */
export function exportRowsCsv(name: string, header: readonly unknown[], rows: readonly (readonly unknown[])[], emptyText = '没有可导出的数据'): string {
  if (rows.length === 0) throw new Error(emptyText);
  const fileName = `${name}_${todayStamp()}.csv`;
  saveCsv(fileName, header, rows);
  return fileName;
}

/** Opens the file chooser; resolves with the chosen file or null. */
export function pickFile(accept: string): Promise<File | null> {
  return new Promise((resolve) => {
    const input = document.createElement('input');
    input.type = 'file';
    input.accept = accept;
    input.onchange = () => resolve(input.files?.[0] ?? null);
    input.oncancel = () => resolve(null);
    input.click();
  });
}

/** Sends a file as a multipart form under the field `file` (plus any extra fields). */
export function uploadFile<T = unknown>(path: string, file: Blob, fileName?: string, extra: Record<string, string> = {}): Promise<T> {
  const form = new FormData();
  if (fileName) form.append('file', file, fileName);
  else form.append('file', file);
  for (const [k, v] of Object.entries(extra)) form.append(k, v);
  return apiRequest<T>(path, { method: 'POST', body: form });
}

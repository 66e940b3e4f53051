// What the desktop shell says about a file the page handed to the user (an export, a template):
// saved under a name in a folder, or not saved and why.

export type DownloadNotice =
  | { kind: 'saved'; fileName: string; folder: string }
  | { kind: 'failed'; fileName: string; error: string };

const text = (v: unknown): string => (typeof v === 'string' ? v : '');

/** The notice for one `download://finished` payload, or null when the payload is not one. */
export function downloadNotice(payload: unknown): DownloadNotice | null {
  if (!payload || typeof payload !== 'object' || Array.isArray(payload)) return null;
  const p = payload as Record<string, unknown>;
  if (typeof p.ok !== 'boolean') return null;
  const fileName = text(p.fileName);
  if (p.ok) return fileName ? { kind: 'saved', fileName, folder: text(p.folder) } : null;
  return { kind: 'failed', fileName, error: text(p.error) };
}

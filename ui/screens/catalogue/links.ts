// Addresses taken from product data are opened only when they are http or https.
import { inShell, openExternal } from '../../core/shell';

export function webAddress(raw: string | null | undefined): string | null {
  const text = (raw ?? '').trim();
  if (!text) return null;
  try {
    const u = new URL(text);
    return u.protocol === 'http:' || u.protocol === 'https:' ? u.toString() : null;
  } catch {
    return null;
  }
}

/** Opens a web address in a new window (the default browser in the desktop shell). */
export function openWebAddress(raw: string | null | undefined): boolean {
  const url = webAddress(raw);
  if (!url) return false;
  if (inShell()) void openExternal(url);
  else window.open(url, '_blank', 'noopener,noreferrer');
  return true;
}

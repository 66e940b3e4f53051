// The 本地 SKU box: codes separated by ASCII commas, full-width commas or white space.

/** Codes in the order typed, blanks dropped, repeats (ignoring case) kept once. */
export function splitSkuCodes(text: string | null | undefined): string[] {
  if (!text) return [];
  const seen = new Set<string>();
  const out: string[] = [];
  for (const part of text.split(/[,，\s]+/u)) {
    const code = part.trim();
    if (!code) continue;
    const key = code.toLowerCase();
    if (seen.has(key)) continue;
    seen.add(key);
    out.push(code);
  }
  return out;
}

// One way from form values to a request body: texts trimmed, numbers as numbers, empty fields left
// out of a create, and null for a field the user emptied in an edit — otherwise clearing a field
// would be silently lost while the screen reports success.
export type FieldKind = 'text' | 'number' | 'boolean' | 'date' | 'value';

export type BodySpec = Record<string, FieldKind>;

export class FormBodyError extends Error {
  constructor(readonly field: string, message: string) {
    super(message);
    this.name = 'FormBodyError';
  }
}

function isEmpty(v: unknown): boolean {
  return v == null || (typeof v === 'string' && v.trim() === '') || (Array.isArray(v) && v.length === 0);
}

function convert(key: string, kind: FieldKind, v: unknown): unknown {
  switch (kind) {
    case 'text':
      return String(v).trim();
    case 'number': {
      const n = typeof v === 'number' ? v : Number(String(v).trim());
      if (!Number.isFinite(n)) throw new FormBodyError(key, `${key}: 不是有效的数字`);
      return n;
    }
    case 'boolean':
      return v === true || v === 'true';
    case 'date':
      // Day.js values and dates become YYYY-MM-DD; texts are trimmed.
      if (v && typeof v === 'object' && typeof (v as { format?: unknown }).format === 'function') {
        return (v as { format: (f: string) => string }).format('YYYY-MM-DD');
      }
      if (v instanceof Date) return v.toISOString().slice(0, 10);
      return String(v).trim();
    default:
      return typeof v === 'string' ? v.trim() : v;
  }
}

export interface FormToBodyOptions {
  /** `create` leaves empty fields out; `edit` sends null for them. */
  mode: 'create' | 'edit';
  /**
   * The record as loaded, for an edit: only fields that held a value there are sent as null when
   * emptied (a field that was empty and still is stays out).
   */
  initial?: Record<string, unknown> | null;
}

export function formToBody(values: Record<string, unknown>, spec: BodySpec, opts: FormToBodyOptions): Record<string, unknown> {
  const body: Record<string, unknown> = {};
  for (const [key, kind] of Object.entries(spec)) {
    const v = values[key];
    // Booleans are never "empty": an unticked box is false.
    if (kind === 'boolean') {
      if (v === undefined && opts.mode === 'edit' && !opts.initial) continue;
      body[key] = convert(key, kind, v ?? false);
      continue;
    }
    if (isEmpty(v)) {
      if (opts.mode === 'edit' && (!opts.initial || !isEmpty(opts.initial[key]))) body[key] = null;
      continue;
    }
    body[key] = convert(key, kind, v);
  }
  return body;
}

/** Filters of a list request: trimmed, with empty values left out (never sent as empty texts). */
export function compactFilters(filters: Record<string, unknown> | null | undefined): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const [k, v] of Object.entries(filters ?? {})) {
    if (isEmpty(v)) continue;
    out[k] = typeof v === 'string' ? v.trim() : v;
  }
  return out;
}

// The rules of the configurable list that do not need a screen: texts, search, sort, paging, column
// preferences and the create form's values.
export type Lang = 'zh' | 'en';

export const kResourceListTexts: Record<string, [string, string]> = {
  saveFailed: ['保存失败: {{error}}', 'Save failed: {{error}}'],
  clickEdit: ['点击编辑', 'Click to edit'],
  required: ['{{field}} 必填', '{{field}} is required'],
  creating: ['创建中...', 'Creating…'],
  created: ['已创建', 'Created'],
  failed: ['失败: {{error}}', 'Failed: {{error}}'],
  actionFailed: ['操作失败: {{error}}', 'Action failed: {{error}}'],
  loadFailed: ['加载失败: {{error}}', 'Load failed: {{error}}'],
  search: ['搜索', 'Search'],
  all: ['全部', 'All'],
  columns: ['列', 'Columns'],
  columnSettings: ['列显示设置', 'Visible columns'],
  new: ['新建', 'New'],
  selected: ['已选 {{count}} 项', '{{count}} selected'],
  clearSelection: ['取消选择', 'Clear selection'],
  actions: ['操作', 'Actions'],
  empty: ['暂无数据', 'No data'],
  newTitle: ['新建 {{title}}', 'New {{title}}'],
  cancel: ['取消', 'Cancel'],
  create: ['创建', 'Create'],
};

export function builtInText(key: string, language: string | undefined): string {
  const pair = kResourceListTexts[key];
  if (!pair) return key;
  return (language ?? '').startsWith('en') ? pair[1] : pair[0];
}

export type SortDir = 'asc' | 'desc';

export interface ViewOptions {
  search: string;
  searchKeys?: string[];
  sortKey?: string | null;
  sortDir?: SortDir | null;
  page: number;
  pageSize?: number;
}

export interface View<R> {
  rows: R[];
  matched: number;
  page: number;
  pageCount: number;
}

function raw(row: Record<string, unknown>, key: string): unknown {
  const v = row[key];
  return v == null ? '' : v;
}

export function searchRows<R extends Record<string, unknown>>(rows: R[], search: string, keys: string[] | undefined): R[] {
  const q = search.trim().toLowerCase();
  if (!q || !keys || keys.length === 0) return rows;
  return rows.filter((r) => keys.some((k) => r[k] != null && String(r[k]).toLowerCase().includes(q)));
}

export function sortRows<R extends Record<string, unknown>>(rows: R[], key: string | null | undefined, dir: SortDir | null | undefined): R[] {
  if (!key || !dir) return rows;
  const sign = dir === 'asc' ? 1 : -1;
  // Array.prototype.sort is stable: equal values keep their order.
  return [...rows].sort((a, b) => {
    const x = raw(a, key) as never;
    const y = raw(b, key) as never;
    if (x < y) return -sign;
    if (x > y) return sign;
    return 0;
  });
}

/** Search, then sort, then the page (clamped to the page count). */
export function viewOf<R extends Record<string, unknown>>(rows: R[], o: ViewOptions): View<R> {
  const sorted = sortRows(searchRows(rows, o.search, o.searchKeys), o.sortKey, o.sortDir);
  if (!o.pageSize) return { rows: sorted, matched: sorted.length, page: 1, pageCount: 1 };
  const pageCount = Math.max(1, Math.ceil(sorted.length / o.pageSize));
  const page = Math.min(Math.max(1, o.page), pageCount);
  return { rows: sorted.slice((page - 1) * o.pageSize, page * o.pageSize), matched: sorted.length, page, pageCount };
}

export const kColPrefsPrefix = 'corvex:colprefs:';

export function readHiddenColumns(listKey: string, storage: Storage | null = safeStorage()): string[] {
  try {
    const v = JSON.parse(storage?.getItem(kColPrefsPrefix + listKey) ?? 'null');
    return Array.isArray(v) ? v.filter((x): x is string => typeof x === 'string') : [];
  } catch {
    return [];
  }
}

export function writeHiddenColumns(listKey: string, hidden: string[], storage: Storage | null = safeStorage()): void {
  try {
    storage?.setItem(kColPrefsPrefix + listKey, JSON.stringify(hidden));
  } catch {
    // the choice holds for this screen only
  }
}

function safeStorage(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

export type CreateFieldKind = 'text' | 'number' | 'date' | 'select' | 'checkbox' | 'textarea';

export interface CreateField {
  key: string;
  label: string;
  kind?: CreateFieldKind;
  options?: { value: string; label: string }[];
  searchable?: boolean;
  required?: boolean;
  full?: boolean;
  default?: unknown;
  placeholder?: string;
}

export function initialCreateValues(fields: CreateField[]): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const f of fields) out[f.key] = f.default !== undefined ? f.default : f.kind === 'checkbox' ? false : '';
  return out;
}

/** The first required field whose value is empty (not false, not 0), or null. */
export function firstMissing(fields: CreateField[], values: Record<string, unknown>): CreateField | null {
  for (const f of fields) {
    if (!f.required) continue;
    const v = values[f.key];
    if (v == null || v === '') return f;
  }
  return null;
}

/** Every field that is neither missing nor the empty text; numbers parsed, checkboxes as booleans. */
export function createValues(fields: CreateField[], values: Record<string, unknown>): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const f of fields) {
    const v = values[f.key];
    if (f.kind === 'checkbox') {
      out[f.key] = v === true;
      continue;
    }
    if (v == null || v === '') continue;
    out[f.key] = f.kind === 'number' ? parseFloat(String(v)) : String(v);
  }
  return out;
}

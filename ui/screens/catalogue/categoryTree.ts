// The category tree as rows: depth-first in the server's order, each with its depth. Ids already
// placed are never walked again, so a tree that (wrongly) contains a loop still ends.
import type { Category } from './dictionariesApi';

export interface CategoryRow {
  category: Category;
  depth: number;
  hasChildren: boolean;
}

export function flattenCategories(roots: readonly Category[]): CategoryRow[] {
  const out: CategoryRow[] = [];
  const seen = new Set<string>();
  const walk = (nodes: readonly Category[] | null | undefined, depth: number) => {
    for (const c of nodes ?? []) {
      if (!c || seen.has(c.id)) continue;
      seen.add(c.id);
      const children = (c.children ?? []).filter((x) => x && !seen.has(x.id));
      out.push({ category: c, depth, hasChildren: (c.children ?? []).length > 0 });
      walk(children, depth + 1);
    }
  };
  walk(roots, 0);
  return out;
}

/** Parent choices: every category but the one being edited, indented two spaces per level. */
export function parentOptions(rows: readonly CategoryRow[], editingId?: string | null): { value: string; label: string }[] {
  return rows
    .filter((r) => r.category.id !== editingId)
    .map((r) => ({ value: r.category.id, label: '  '.repeat(r.depth) + r.category.name }));
}

// The tag chooser over the tag tree: which tags can be attached, and the tri-state group boxes.
import type { TagNode } from './types';

/** Tags of level 1 or more without children are the only ones a product can carry. */
export function isSelectableTag(n: TagNode): boolean {
  return (n.level ?? 0) >= 1 && !(n.children && n.children.length > 0);
}

/** Every selectable tag under a node (the node itself when it is one), depth first. */
export function selectableTags(n: TagNode): TagNode[] {
  if (isSelectableTag(n)) return [n];
  return (n.children ?? []).flatMap(selectableTags);
}

export type GroupState = 'all' | 'some' | 'none' | 'empty';

/** 'empty' = a group without selectable tags, whose box cannot be ticked. */
export function groupState(group: TagNode, chosen: ReadonlySet<string>): GroupState {
  const tags = selectableTags(group);
  if (tags.length === 0) return 'empty';
  const n = tags.filter((t) => chosen.has(t.id)).length;
  if (n === 0) return 'none';
  return n === tags.length ? 'all' : 'some';
}

/** Ticking a fully chosen group removes all its tags; otherwise it chooses all of them. */
export function toggleGroup(group: TagNode, chosen: readonly string[]): string[] {
  const state = groupState(group, new Set(chosen));
  if (state === 'empty') return [...chosen];
  const ids = selectableTags(group).map((t) => t.id);
  if (state === 'all') {
    const drop = new Set(ids);
    return chosen.filter((id) => !drop.has(id));
  }
  const have = new Set(chosen);
  return [...chosen, ...ids.filter((id) => !have.has(id))];
}

export function toggleTag(id: string, chosen: readonly string[]): string[] {
  return chosen.includes(id) ? chosen.filter((c) => c !== id) : [...chosen, id];
}

/** Id → tag for every selectable tag of the tree (for chips of chosen ids). */
export function tagIndex(tree: readonly TagNode[]): Map<string, TagNode> {
  return new Map(tree.flatMap(selectableTags).map((t) => [t.id, t]));
}

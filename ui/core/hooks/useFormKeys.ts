// The keyboard of every form: focus starts in the first field, Enter in a single-line field submits,
// Escape closes an open picker before it closes the dialog around it.
import { useCallback, useEffect, useRef, type KeyboardEvent, type RefObject } from 'react';

const kFieldSelector = [
  'input:not([type=hidden]):not([type=checkbox]):not([type=radio]):not([disabled]):not([readonly])',
  'textarea:not([disabled]):not([readonly])',
].join(',');

const kOpenPopupSelector = ['.ant-select-dropdown:not(.ant-select-dropdown-hidden)', '.ant-picker-dropdown:not(.ant-picker-dropdown-hidden)', '.ant-cascader-dropdown:not(.ant-select-dropdown-hidden)'].join(',');

/** The first field a person would type into, in document order. */
export function firstField(root: ParentNode | null): HTMLElement | null {
  if (!root) return null;
  for (const el of root.querySelectorAll<HTMLElement>(kFieldSelector)) {
    if (el.closest('[aria-hidden=true], [hidden]')) continue;
    return el;
  }
  return null;
}

/** Whether Enter in this element should submit the form: a single-line text field, not a picker. */
export function entersSubmit(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLInputElement)) return false;
  if (['checkbox', 'radio', 'button', 'submit', 'reset', 'file', 'color', 'range'].includes(target.type)) return false;
  // A select or date picker uses Enter to open and choose.
  if (target.closest('.ant-select, .ant-picker, .ant-cascader')) return false;
  if (target.getAttribute('aria-expanded') === 'true') return false;
  return true;
}

/** An open picker's element inside root (its field), or a picker's open drop-down anywhere. */
export function openPicker(root: ParentNode | null, doc: Document = document): Element | null {
  const inside = root?.querySelector('[aria-expanded=true]') ?? null;
  if (inside) return inside;
  for (const el of doc.querySelectorAll<HTMLElement>(kOpenPopupSelector)) {
    if (el.style.display !== 'none' && !el.closest('[hidden]')) return el;
  }
  return null;
}

export interface FormKeys {
  /** Put on the element holding the fields. */
  ref: RefObject<HTMLDivElement | null>;
  onKeyDown: (e: KeyboardEvent<HTMLElement>) => void;
  /** Moves focus to the first field unless it is already in the form (call when the form has been shown). */
  focusFirst: () => void;
}

/**
 * `onSubmit` runs on Enter in a single-line field. While `active`, Escape pressed with a picker open
 * only closes the picker: the listener runs at the window before the dialog's own one.
 */
export function useFormKeys(onSubmit: (() => void) | undefined, active = true): FormKeys {
  const ref = useRef<HTMLDivElement | null>(null);
  const submitRef = useRef(onSubmit);
  submitRef.current = onSubmit;

  useEffect(() => {
    if (!active) return;
    const onKey = (e: globalThis.KeyboardEvent) => {
      if (e.key !== 'Escape' || e.isComposing) return;
      const root = ref.current?.closest('.ant-modal-content') ?? ref.current;
      if (!root) return;
      const picker = openPicker(root);
      if (!picker) return;
      e.stopPropagation();
      e.preventDefault();
      // Pickers close when their field loses focus.
      const focused = document.activeElement;
      if (focused instanceof HTMLElement) focused.blur();
      if (picker instanceof HTMLElement && picker !== focused && picker.getAttribute('aria-expanded') === 'true') picker.blur();
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [active]);

  const onKeyDown = useCallback((e: KeyboardEvent<HTMLElement>) => {
    if (e.key !== 'Enter' || e.nativeEvent.isComposing || e.shiftKey || e.altKey || e.ctrlKey || e.metaKey) return;
    if (!submitRef.current || !entersSubmit(e.target)) return;
    e.preventDefault();
    submitRef.current();
  }, []);

  // Dialogs call this when their opening animation ends; a person who has already clicked into a
  // field by then keeps it (moving focus would close the picker they opened and drop what they typed).
  const focusFirst = useCallback(() => {
    const root = ref.current;
    const active = document.activeElement;
    if (root && active instanceof HTMLElement && active !== root && root.contains(active)) return;
    firstField(root)?.focus();
  }, []);

  return { ref, onKeyDown, focusFirst };
}

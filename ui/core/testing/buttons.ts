// Buttons by their text: role queries walk the accessibility tree of the whole page each time,
// which makes these antd screens crawl in jsdom.
function buttonsNamed(name: string | RegExp, root: HTMLElement): HTMLButtonElement[] {
  const text = (b: Element) => (b.textContent ?? '').replace(/\s+/g, ' ').trim();
  return Array.from(root.querySelectorAll('button')).filter((b) => (typeof name === 'string' ? text(b) === name : name.test(text(b))));
}
export function queryBtn(name: string | RegExp, root: HTMLElement = document.body): HTMLButtonElement | null {
  const found = buttonsNamed(name, root);
  if (found.length > 1) throw new Error(`more than one button named ${String(name)}`);
  return found[0] ?? null;
}
export function btn(name: string | RegExp, root: HTMLElement = document.body): HTMLButtonElement {
  const found = queryBtn(name, root);
  if (!found) throw new Error(`no button named ${String(name)}`);
  return found;
}

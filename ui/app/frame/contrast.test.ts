// Every text/background pair of the chips and buttons, computed from the theme's own tokens, must be
// readable: 4.5:1 for their normal-size text, in both themes.
import { theme } from 'antd';
import { describe, expect, it } from 'vitest';
import { antdThemeFor, contrastRatio, kChipKinds, kSupplyPalette, themeColors, type ResolvedTheme } from './themeEngine';

const kNormalText = 4.5;

/** A token colour as "#RRGGBB" (the library writes some as "#rgb" or "rgb(…)"). */
function hex(c: unknown): string {
  const s = String(c).trim();
  let m = /^#([0-9a-f]{3})$/i.exec(s);
  if (m) return '#' + [...m[1]].map((x) => x + x).join('').toUpperCase();
  m = /^#([0-9a-f]{6})(?:[0-9a-f]{2})?$/i.exec(s);
  if (m) return '#' + m[1].toUpperCase();
  const rgb = /^rgba?\((\d+),\s*(\d+),\s*(\d+)/i.exec(s);
  if (rgb) return '#' + rgb.slice(1, 4).map((v) => Number(v).toString(16).padStart(2, '0')).join('').toUpperCase();
  throw new Error(`not a plain colour: ${s}`);
}

function pairs(mode: ResolvedTheme): [string, string, string][] {
  const config = antdThemeFor(kSupplyPalette, mode);
  const tk = theme.getDesignToken(config);
  // The button's own tokens override the global ones.
  const btn = { ...tk, ...(config.components?.Button ?? {}) } as unknown as Record<string, string> & { primaryColor?: string; dangerColor?: string };
  const out: [string, string, string][] = [];
  for (const state of ['', 'Hover', 'Active'] as const) {
    const key = (base: string) => btn[`${base}${state}`];
    out.push([`primary button${state && ' ' + state.toLowerCase()}`, hex(btn.primaryColor ?? tk.colorTextLightSolid), hex(key('colorPrimary'))]);
    out.push([`danger button${state && ' ' + state.toLowerCase()}`, hex(btn.dangerColor ?? tk.colorTextLightSolid), hex(key('colorError'))]);
  }
  out.push(['default button', hex(tk.colorText), hex(tk.colorBgContainer)]);
  out.push(['link button', hex(tk.colorLink), hex(tk.colorBgContainer)]);
  const chips = themeColors(kSupplyPalette, mode).chips;
  for (const kind of kChipKinds) out.push([`${kind} chip`, chips[kind].fg, chips[kind].bg]);
  return out;
}

describe.each(['light', 'dark'] as const)('%s theme', (mode) => {
  it.each(pairs(mode))('%s: %s on %s reaches 4.5:1', (_name, fg, bg) => {
    expect(contrastRatio(fg, bg)).toBeGreaterThanOrEqual(kNormalText);
  });
});

describe('contrast maths', () => {
  it.each([
    ['#000000', '#FFFFFF', 21],
    ['#FFFFFF', '#FFFFFF', 1],
    // The dark theme's old primary button: white on the pale green.
    ['#FFFFFF', '#9ACCB8', 1.79],
    ['#777777', '#FFFFFF', 4.48],
  ])('%s on %s is %f:1', (a, b, want) => {
    expect(contrastRatio(a, b)).toBeCloseTo(want, 2);
  });

  it('the dark primary button uses the theme ink #14181D', () => {
    expect(antdThemeFor(kSupplyPalette, 'dark').components?.Button).toMatchObject({ primaryColor: '#14181D' });
    expect(antdThemeFor(kSupplyPalette, 'light').components?.Button).toMatchObject({ primaryColor: '#FFFFFF' });
  });
});

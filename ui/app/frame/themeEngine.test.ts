import { describe, expect, it } from 'vitest';
import { applyResolvedTheme, hslTriple, installProductThemeStyle, kSupplyPalette, mix, productThemeCss, shadesOf, themeColors } from './themeEngine';

describe('shade maths', () => {
  // Worked by hand: e.g. 56 × 0.06 + 255 × 0.94 = 243.06 → 243 = F3.
  it.each([
    ['light primary 50', shadesOf('#386B5A', 'light')[50], '#F3F6F5'],
    ['light primary 600 (weight 0)', shadesOf('#386B5A', 'light')[600], '#386B5A'],
    ['light primary 900 towards #14181D', shadesOf('#386B5A', 'light')[900], '#28463F'],
    ['light danger 100', shadesOf('#B13E46', 'light')[100], '#F5E6E7'],
    ['dark primary 500 (weight 0)', shadesOf('#9ACCB8', 'dark')[500], '#9ACCB8'],
    ['dark primary 900 towards white', shadesOf('#9ACCB8', 'dark')[900], '#DBEDE5'],
  ])('%s', (_name, got, want) => expect(got).toBe(want));

  it('product identity and tint in dark are mixes of the palette identity', () => {
    const dark = themeColors(kSupplyPalette, 'dark');
    expect(dark.product.identity).toBe('#9FB9B1');
    expect(dark.product.tint).toBe('#1E2B2C');
    expect(dark.product.action).toBe('#9ACCB8');
    const light = themeColors(kSupplyPalette, 'light');
    expect(light.product).toMatchObject({ identity: '#477969', tint: '#ECF3EF', action: '#386B5A', canvas: '#F3F4F5', surface: '#FFFFFF', border: '#DBE0E4', ink: '#242C35' });
    expect(light.neutral[100]).toBe('#EEF1F3');
    expect(dark.semantic.success.foreground).toBe('#14181D');
  });

  it('mixes the end points exactly', () => {
    expect(mix('#000000', '#FFFFFF', 1)).toBe('#FFFFFF');
    expect(mix('#123456', '#FFFFFF', 0)).toBe('#123456');
  });

  it('HSL triples carry two decimals', () => {
    expect(hslTriple('#386B5A')).toBe('160.00 31.29% 31.96%');
    expect(hslTriple('#FFFFFF')).toBe('0.00 0.00% 100.00%');
  });
});

describe('style element and root element', () => {
  it('is created once and replaced, scoped to the product attribute and the dark class', () => {
    installProductThemeStyle(kSupplyPalette);
    installProductThemeStyle(kSupplyPalette);
    const els = document.querySelectorAll('#corvex-product-theme');
    expect(els).toHaveLength(1);
    expect(document.documentElement.getAttribute('data-corvex-theme')).toBe('supply');
    const css = els[0].textContent ?? '';
    expect(css).toContain(':root[data-corvex-theme="supply"]:not(.dark)');
    expect(css).toContain(':root[data-corvex-theme="supply"].dark');
    expect(css).toContain('--product-identity: #9FB9B1;');
    expect(css).toContain('--corvex-primary-hsl: 160.00 31.29% 31.96%;');
    expect(css).toContain('0.01ms');
    expect(productThemeCss(kSupplyPalette)).toBe(css);
  });

  it('applying a theme swaps the class and the colour scheme', () => {
    applyResolvedTheme('dark');
    expect(document.documentElement.classList.contains('dark')).toBe(true);
    expect(document.documentElement.style.colorScheme).toBe('dark');
    applyResolvedTheme('light');
    expect(document.documentElement.classList.contains('dark')).toBe(false);
    expect(document.documentElement.classList.contains('light')).toBe(true);
  });
});

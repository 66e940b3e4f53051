// The product palette and its theme, installed at start; the engine and the theme service live in
// app/frame (themeEngine, themeService).
import type { ThemeConfig } from 'antd';
import { antdThemeFor, kSupplyPalette, type ProductPalette } from './frame/themeEngine';
import { getThemeSnapshot, startThemeService } from './frame/themeService';

export type { ProductPalette };
export { kSupplyPalette };

const kPalettes: Record<string, ProductPalette> = { supply: kSupplyPalette };

export function installProductTheme(productId: string): void {
  startThemeService(kPalettes[productId] ?? kSupplyPalette);
}

/** The component library's theme for the current resolved theme (static dialogs; the page uses ThemedConfigProvider). */
export function antdTheme(): ThemeConfig {
  const s = getThemeSnapshot();
  return antdThemeFor(s.palette, s.resolved);
}

// The product palette and the component library's theme for it. The full theme service (light,
// dark, auto) belongs to the workspace frame.
import type { ThemeConfig } from 'antd';

export interface ProductPalette {
  name: string;
  identity: string;
  action: string;
  bright: string;
  tint: string;
}

export const kSupplyPalette: ProductPalette = {
  name: 'supply',
  identity: '#477969',
  action: '#386B5A',
  bright: '#9ACCB8',
  tint: '#ECF3EF',
};

let installed: ProductPalette = kSupplyPalette;

export function installProductTheme(productId: string): void {
  if (productId === 'supply') installed = kSupplyPalette;
  document.documentElement.style.setProperty('--cx-identity', installed.identity);
  document.documentElement.style.setProperty('--cx-action', installed.action);
  document.documentElement.style.setProperty('--cx-bright', installed.bright);
  document.documentElement.style.setProperty('--cx-tint', installed.tint);
}

export function antdTheme(): ThemeConfig {
  return { token: { colorPrimary: installed.action } };
}

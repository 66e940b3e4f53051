// Colours of the product theme: the palette, the named and semantic colours with their shades, the
// style element that publishes them as CSS variables, and the same colours as component-library tokens.
import { theme as antdThemes, type ThemeConfig } from 'antd';

export type ResolvedTheme = 'light' | 'dark';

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

export const kThemeStyleId = 'corvex-product-theme';
export const kThemeAttribute = 'data-corvex-theme';

const kWhite = '#FFFFFF';
const kInk = '#14181D';

export const kShadeSteps = [50, 100, 200, 300, 400, 500, 600, 700, 800, 900] as const;
export type Shade = (typeof kShadeSteps)[number];

const kShadeWeights: Record<ResolvedTheme, number[]> = {
  light: [0.94, 0.87, 0.73, 0.55, 0.29, 0.12, 0, 0.14, 0.29, 0.45],
  dark: [0.9, 0.82, 0.68, 0.49, 0.25, 0, 0.12, 0.28, 0.45, 0.64],
};

const kNeutral: Record<ResolvedTheme, string[]> = {
  light: ['#F8F9FA', '#EEF1F3', '#DDE3E8', '#BAC5CE', '#7B8996', '#5E6C79', '#44515E', '#303C47', '#242C35', '#14181D'],
  dark: ['#1C2127', '#252D35', '#35404A', '#465461', '#748391', '#A3AFBA', '#CAD2DA', '#E7EBEF', '#F0F3F5', '#FFFFFF'],
};

function parseHex(hex: string): [number, number, number] {
  const h = hex.replace('#', '');
  return [0, 2, 4].map((i) => parseInt(h.slice(i, i + 2), 16)) as [number, number, number];
}

function toHex(rgb: number[]): string {
  return '#' + rgb.map((v) => Math.max(0, Math.min(255, v)).toString(16).padStart(2, '0').toUpperCase()).join('');
}

/** c × (1 − w) + t × w per channel, rounded to the nearest integer. */
export function mix(c: string, t: string, w: number): string {
  const a = parseHex(c);
  const b = parseHex(t);
  return toHex(a.map((v, i) => Math.round(v * (1 - w) + b[i] * w)));
}

/** Relative luminance of an sRGB colour "#RRGGBB". */
export function luminance(hex: string): number {
  const [r, g, b] = parseHex(hex).map((v) => {
    const c = v / 255;
    return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

/** Contrast ratio of two colours, 1 … 21. */
export function contrastRatio(a: string, b: string): number {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

/** White or the theme ink, whichever reads better on this background ("#RRGGBB"). */
export function readableOn(background: string): string {
  return contrastRatio(kWhite, background) >= contrastRatio(kInk, background) ? kWhite : kInk;
}

/** "h s% l%" with two decimals each, the form the component library's variables take. */
export function hslTriple(hex: string): string {
  const [r, g, b] = parseHex(hex).map((v) => v / 255);
  const max = Math.max(r, g, b);
  const min = Math.min(r, g, b);
  const l = (max + min) / 2;
  let h = 0;
  let s = 0;
  const d = max - min;
  if (d !== 0) {
    s = d / (1 - Math.abs(2 * l - 1));
    if (max === r) h = 60 * (((g - b) / d) % 6);
    else if (max === g) h = 60 * ((b - r) / d + 2);
    else h = 60 * ((r - g) / d + 4);
    if (h < 0) h += 360;
  }
  return `${h.toFixed(2)} ${(s * 100).toFixed(2)}% ${(l * 100).toFixed(2)}%`;
}

/** Shades 50 … 900 of a semantic colour. */
export function shadesOf(color: string, mode: ResolvedTheme): Record<Shade, string> {
  const weights = kShadeWeights[mode];
  const out = {} as Record<Shade, string>;
  kShadeSteps.forEach((step, i) => {
    const towardsLight = mode === 'light' ? i <= 5 : i > 5;
    out[step] = mix(color, towardsLight ? kWhite : kInk, weights[i]);
  });
  return out;
}

export const kSemanticNames = ['primary', 'secondary', 'success', 'warning', 'danger'] as const;
export type SemanticName = (typeof kSemanticNames)[number];

export interface ThemeColors {
  background: string;
  content1: string;
  content2: string;
  content3: string;
  content4: string;
  divider: string;
  foreground: string;
  focus: string;
  semantic: Record<SemanticName, { base: string; foreground: string; shades: Record<Shade, string> }>;
  neutral: Record<Shade, string>;
  product: { identity: string; tint: string; action: string; ink: string; canvas: string; surface: string; border: string };
  hairline: string;
  chips: Record<ChipKind, ChipColours>;
}

/** The colours of a status chip: text on a tinted background inside a border. */
export interface ChipColours {
  fg: string;
  bg: string;
  border: string;
}

export const kChipKinds = ['default', 'primary', 'success', 'warning', 'danger', 'info'] as const;
export type ChipKind = (typeof kChipKinds)[number];

/**
 * Chips take a pale shade of their colour as background and a deep shade as text, so the text stays
 * readable (at least 4.5:1) in both themes; the base colour itself is too pale in dark and too light
 * on its own tint in light.
 */
function chipColours(semantic: ThemeColors['semantic'], neutral: Record<Shade, string>, mode: ResolvedTheme): Record<ChipKind, ChipColours> {
  const light = mode === 'light';
  const of = (shades: Record<Shade, string>, base: string): ChipColours =>
    light ? { fg: shades[900], bg: shades[50], border: shades[200] } : { fg: mix(base, kWhite, 0.35), bg: shades[50], border: shades[300] };
  return {
    default: light ? { fg: neutral[700], bg: neutral[100], border: neutral[200] } : { fg: neutral[700], bg: neutral[100], border: neutral[300] },
    primary: of(semantic.primary.shades, semantic.primary.base),
    success: of(semantic.success.shades, semantic.success.base),
    warning: of(semantic.warning.shades, semantic.warning.base),
    danger: of(semantic.danger.shades, semantic.danger.base),
    info: of(semantic.secondary.shades, semantic.secondary.base),
  };
}

export function themeColors(palette: ProductPalette, mode: ResolvedTheme): ThemeColors {
  const light = mode === 'light';
  const pick = (l: string, d: string) => (light ? l : d);
  const primary = pick(palette.action, palette.bright);
  const bases: Record<SemanticName, string> = {
    primary,
    secondary: pick('#536C85', '#B5C4D5'),
    success: pick('#287353', '#89C9AE'),
    warning: pick('#895E19', '#E0BD78'),
    danger: pick('#B13E46', '#F0A5A5'),
  };
  const onColour = pick(kWhite, kInk);
  const semantic = {} as ThemeColors['semantic'];
  for (const name of kSemanticNames) {
    semantic[name] = { base: bases[name], foreground: onColour, shades: shadesOf(bases[name], mode) };
  }
  const neutral = {} as Record<Shade, string>;
  kShadeSteps.forEach((s, i) => (neutral[s] = kNeutral[mode][i]));
  const c = {
    background: pick('#F3F4F5', '#14181D'),
    content1: pick('#FFFFFF', '#1C2127'),
    content2: pick('#F8F9FA', '#222930'),
    content3: pick('#ECEFF1', '#2C343D'),
    content4: pick('#DBE0E4', '#3A4550'),
    divider: pick('#DBE0E4', '#3A4550'),
    foreground: pick('#242C35', '#E7EBEF'),
  };
  return {
    ...c,
    focus: primary,
    semantic,
    neutral,
    product: {
      identity: light ? palette.identity : mix(palette.identity, kWhite, 0.48),
      tint: light ? palette.tint : mix(palette.identity, kInk, 0.8),
      action: primary,
      ink: c.foreground,
      canvas: c.background,
      surface: c.content1,
      border: c.divider,
    },
    hairline: light ? 'rgba(15,18,30,0.06)' : 'rgba(255,255,255,0.07)',
    chips: chipColours(semantic, neutral, mode),
  };
}

function colourVars(name: string, hex: string): string[] {
  return [`--corvex-${name}: ${hex};`, `--corvex-${name}-hsl: ${hslTriple(hex)};`];
}

function block(colors: ThemeColors): string {
  const lines: string[] = [];
  for (const n of ['background', 'content1', 'content2', 'content3', 'content4', 'divider', 'foreground', 'focus'] as const) {
    lines.push(...colourVars(n, colors[n]));
  }
  for (const name of kSemanticNames) {
    const s = colors.semantic[name];
    lines.push(...colourVars(name, s.base), ...colourVars(`${name}-foreground`, s.foreground));
    for (const step of kShadeSteps) lines.push(...colourVars(`${name}-${step}`, s.shades[step]));
  }
  lines.push(...colourVars('default', colors.neutral[100]), ...colourVars('default-foreground', colors.foreground));
  for (const step of kShadeSteps) lines.push(...colourVars(`default-${step}`, colors.neutral[step]));
  for (const kind of kChipKinds) {
    const chip = colors.chips[kind];
    lines.push(`--corvex-chip-${kind}-fg: ${chip.fg};`, `--corvex-chip-${kind}-bg: ${chip.bg};`, `--corvex-chip-${kind}-border: ${chip.border};`);
  }
  const p = colors.product;
  lines.push(
    `--product-identity: ${p.identity};`,
    `--product-tint: ${p.tint};`,
    `--product-action: ${p.action};`,
    `--product-ink: ${p.ink};`,
    `--product-canvas: ${p.canvas};`,
    `--product-surface: ${p.surface};`,
    `--product-border: ${p.border};`,
    // Frame colours, derived once here so the frame's styles only name roles.
    `--frame-rail: ${colors.content2};`,
    `--frame-menu: ${colors.content1};`,
    `--frame-topbar: ${colors.content1};`,
    `--frame-main: ${colors.background};`,
    `--frame-border: ${colors.divider};`,
    `--frame-heading: ${colors.foreground};`,
    `--frame-text: ${colors.neutral[600]};`,
    `--frame-muted: ${colors.neutral[500]};`,
    `--frame-hover: ${colors.neutral[100]};`,
    `--frame-accent: ${p.action};`,
    `--frame-hairline: ${colors.hairline};`,
  );
  return lines.map((l) => '  ' + l).join('\n');
}

/** The text of the product theme's style element. */
export function productThemeCss(palette: ProductPalette): string {
  const sel = `[${kThemeAttribute}="${palette.name}"]`;
  return [
    `:root${sel}:not(.dark) {\n${block(themeColors(palette, 'light'))}\n}`,
    `:root${sel}.dark {\n${block(themeColors(palette, 'dark'))}\n}`,
    `${sel} body { background: var(--product-canvas); color: var(--product-ink); font-family: 'SF Pro Text', -apple-system, BlinkMacSystemFont, 'PingFang SC', 'Microsoft YaHei', sans-serif; }`,
    `${sel} :focus-visible { outline: 2px solid var(--product-action); outline-offset: 3px; }`,
    `${sel} table { font-variant-numeric: tabular-nums; }`,
    `${sel} .ant-card { border: 1px solid var(--product-border); }`,
    `@media (prefers-reduced-motion: reduce) { ${sel} *, ${sel} *::before, ${sel} *::after { animation-duration: 0.01ms !important; transition-duration: 0.01ms !important; } }`,
  ].join('\n');
}

/** Sets the attribute and creates (once) or replaces the style element. */
export function installProductThemeStyle(palette: ProductPalette, doc: Document = document): void {
  doc.documentElement.setAttribute(kThemeAttribute, palette.name);
  let el = doc.getElementById(kThemeStyleId) as HTMLStyleElement | null;
  if (!el) {
    el = doc.createElement('style');
    el.id = kThemeStyleId;
    doc.head.appendChild(el);
  }
  el.textContent = productThemeCss(palette);
}

/** Puts the resolved theme on the root element. */
export function applyResolvedTheme(mode: ResolvedTheme, doc: Document = document): void {
  const root = doc.documentElement;
  root.classList.remove('light', 'dark');
  root.classList.add(mode);
  root.style.colorScheme = mode;
}

/** The same colours as the component library's tokens, so every component follows the product theme. */
export function antdThemeFor(palette: ProductPalette, mode: ResolvedTheme): ThemeConfig {
  const c = themeColors(palette, mode);
  const s = c.semantic;
  return {
    algorithm: mode === 'dark' ? antdThemes.darkAlgorithm : antdThemes.defaultAlgorithm,
    token: {
      colorPrimary: s.primary.base,
      colorInfo: s.primary.base,
      colorSuccess: s.success.base,
      colorWarning: s.warning.base,
      colorError: s.danger.base,
      colorLink: s.primary.base,
      colorTextBase: c.foreground,
      colorBgBase: c.content1,
      colorBgLayout: c.background,
      colorBgContainer: c.content1,
      colorBgElevated: c.content1,
      colorFillAlter: c.content2,
      colorBorder: c.divider,
      colorBorderSecondary: c.content3,
      colorSplit: c.divider,
      colorText: c.foreground,
      colorTextSecondary: c.neutral[600],
      colorTextTertiary: c.neutral[500],
      colorTextDescription: c.neutral[500],
      controlItemBgHover: c.neutral[100],
      colorBgTextHover: c.neutral[100],
      fontFamily: "'SF Pro Text', -apple-system, BlinkMacSystemFont, 'PingFang SC', 'Microsoft YaHei', sans-serif",
      borderRadius: 8,
    },
    components: {
      // Text on filled buttons is the colour's own foreground (white in light, ink in dark): white on
      // the pale dark-theme colours would not be readable.
      // The danger hover and press shades of the library drift to mid tones where neither text colour
      // is readable; the theme's own shades keep 4.5:1.
      Button: {
        primaryColor: s.primary.foreground,
        dangerColor: s.danger.foreground,
        colorErrorHover: mode === 'light' ? s.danger.shades[700] : s.danger.shades[600],
        colorErrorActive: mode === 'light' ? s.danger.shades[800] : s.danger.base,
      },
      Radio: { buttonSolidCheckedColor: s.primary.foreground },
      Table: { headerBg: c.content2, rowHoverBg: c.neutral[50] },
      Layout: { bodyBg: c.background, headerBg: c.content1, siderBg: c.content2 },
    },
  };
}

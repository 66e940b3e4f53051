// Every state value is shown as a coloured chip with its label; a value the screen does not list
// shows as it is. Screens feed it the table of their area's statuses.ts.
import { Tag } from 'antd';
import { useTranslation } from 'react-i18next';

export type ChipColour = 'default' | 'primary' | 'success' | 'warning' | 'danger' | 'info' | 'processing';

export interface StatusDef {
  /** Translation key (namespace given by the table) and the Chinese default. */
  labelKey?: string;
  label: string;
  colour: ChipColour;
}

export type StatusTable = Record<string, StatusDef>;

// The theme publishes readable text/background pairs per chip colour (see the theme engine).
const kChipKind: Record<ChipColour, string> = {
  default: 'default',
  primary: 'primary',
  success: 'success',
  warning: 'warning',
  danger: 'danger',
  info: 'info',
  processing: 'primary',
};

export function chipStyle(colour: ChipColour | undefined) {
  const k = kChipKind[colour ?? 'default'];
  return {
    color: `var(--corvex-chip-${k}-fg)`,
    background: `var(--corvex-chip-${k}-bg)`,
    borderColor: `var(--corvex-chip-${k}-border)`,
    marginInlineEnd: 0,
  };
}

export function statusLabel(value: string | null | undefined, table: StatusTable, t?: (key: string, def: string) => string): string {
  if (value == null || value === '') return '—';
  const def = table[value];
  if (!def) return value;
  return def.labelKey && t ? t(def.labelKey, def.label) : def.label;
}

export function StatusChip({ value, table, ns = 'supply-common' }: { value: string | null | undefined; table: StatusTable; ns?: string }) {
  const { t } = useTranslation(ns);
  if (value == null || value === '') return <span>—</span>;
  const def = table[value];
  const label = statusLabel(value, table, (k, d) => t(k, { ns, defaultValue: d }));
  return (
    <Tag data-status={value} style={chipStyle(def?.colour)}>
      {label}
    </Tag>
  );
}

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

export const kTagColour: Record<ChipColour, string | undefined> = {
  default: undefined,
  primary: 'var(--corvex-primary, #386B5A)',
  success: 'success',
  warning: 'warning',
  danger: 'error',
  info: 'blue',
  processing: 'processing',
};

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
  const colour = def ? kTagColour[def.colour] : undefined;
  return (
    <Tag color={colour} data-status={value} style={{ marginInlineEnd: 0 }}>
      {label}
    </Tag>
  );
}

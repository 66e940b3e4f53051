// Text lookups of the warehouse screens: `tx` in supply-warehouse, `tc` in supply-common. Every call
// carries its Chinese default, which is what shows when a key is in neither file.
import { useCallback } from 'react';
import { useTranslation } from 'react-i18next';
import { kWarehouseNs } from './statuses';

export type Tx = (key: string, defaultValue: string, values?: Record<string, unknown>) => string;

export function useWarehouseTexts(): { tx: Tx; tc: Tx } {
  const { t } = useTranslation([kWarehouseNs, 'supply-common']);
  const tx = useCallback<Tx>((key, defaultValue, values) => t(key, { ns: kWarehouseNs, defaultValue, ...values }), [t]);
  const tc = useCallback<Tx>((key, defaultValue, values) => t(key, { ns: 'supply-common', defaultValue, ...values }), [t]);
  return { tx, tc };
}

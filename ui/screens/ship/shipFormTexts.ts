// Text lookups of the shipment-form screens: `tx` in supply-ship, `tc` in supply-common. Every call
// carries its Chinese default, which is what shows when a key is in neither file.
import { useCallback } from 'react';
import { useTranslation } from 'react-i18next';
import { kShipNs } from './shipFormModel';

export type Tx = (key: string, defaultValue: string, values?: Record<string, unknown>) => string;

export function useShipFormTexts(): { tx: Tx; tc: Tx } {
  const { t } = useTranslation([kShipNs, 'supply-common']);
  const tx = useCallback<Tx>((key, defaultValue, values) => t(key, { ns: kShipNs, defaultValue, ...values }), [t]);
  const tc = useCallback<Tx>((key, defaultValue, values) => t(key, { ns: 'supply-common', defaultValue, ...values }), [t]);
  return { tx, tc };
}

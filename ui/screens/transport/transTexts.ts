// Text lookups of the transport and ship-address screens: `tt` in supply-ship, `tc` in
// supply-common. Every call carries its Chinese default.
import { useCallback } from 'react';
import { useTranslation } from 'react-i18next';
import { kShipNs } from './transModel';

export type Tx = (key: string, defaultValue: string, values?: Record<string, unknown>) => string;

export function useTransTexts(): { tt: Tx; tc: Tx } {
  const { t } = useTranslation([kShipNs, 'supply-common']);
  const tt = useCallback<Tx>((key, defaultValue, values) => t(key, { ns: kShipNs, defaultValue, ...values }), [t]);
  const tc = useCallback<Tx>((key, defaultValue, values) => t(key, { ns: 'supply-common', defaultValue, ...values }), [t]);
  return { tt, tc };
}

// Text lookups of the shipping operation screens: `ts` in supply-ship, `tc` in supply-common. Every
// call carries its Chinese default.
import { useCallback } from 'react';
import { useTranslation } from 'react-i18next';
import { kShipNs, type Text } from './opsModel';

export type Tx = (key: string, defaultValue: string, values?: Record<string, unknown>) => string;

export function useShipOpsTexts(): { ts: Tx; tc: Tx; tt: (text: Text, values?: Record<string, unknown>) => string } {
  const { t } = useTranslation([kShipNs, 'supply-common']);
  const ts = useCallback<Tx>((key, defaultValue, values) => t(key, { ns: kShipNs, defaultValue, ...values }), [t]);
  const tc = useCallback<Tx>((key, defaultValue, values) => t(key, { ns: 'supply-common', defaultValue, ...values }), [t]);
  const tt = useCallback((text: Text, values?: Record<string, unknown>) => t(text.key, { ns: kShipNs, defaultValue: text.def, ...values }), [t]);
  return { ts, tc, tt };
}

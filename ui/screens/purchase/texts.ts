// Text lookups of the purchasing screens: `tx` in supply-purchase, `tc` in supply-common. Every
// call carries its Chinese default, which is what shows when a key is in neither file.
import { useCallback } from 'react';
import { useTranslation } from 'react-i18next';
import { kPurchaseNs } from './statuses';

export type Tx = (key: string, defaultValue: string, values?: Record<string, unknown>) => string;

export function usePurchaseTexts(): { tx: Tx; tc: Tx } {
  const { t } = useTranslation([kPurchaseNs, 'supply-common']);
  const tx = useCallback<Tx>((key, defaultValue, values) => t(key, { ns: kPurchaseNs, defaultValue, ...values }), [t]);
  const tc = useCallback<Tx>((key, defaultValue, values) => t(key, { ns: 'supply-common', defaultValue, ...values }), [t]);
  return { tx, tc };
}

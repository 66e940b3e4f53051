// Text lookups of the 1688 books screens: `tx` in supply-alibaba, `tc` in supply-common. Every call
// carries its Chinese default, which is what shows when a key is in neither file.
import { useCallback } from 'react';
import { useTranslation } from 'react-i18next';

export const kAlibabaNs = 'supply-alibaba';

export type Tx = (key: string, defaultValue: string, values?: Record<string, unknown>) => string;

export function useBookTexts(): { tx: Tx; tc: Tx } {
  const { t } = useTranslation([kAlibabaNs, 'supply-common']);
  const tx = useCallback<Tx>((key, defaultValue, values) => t(key, { ns: kAlibabaNs, defaultValue, ...values }), [t]);
  const tc = useCallback<Tx>((key, defaultValue, values) => t(key, { ns: 'supply-common', defaultValue, ...values }), [t]);
  return { tx, tc };
}

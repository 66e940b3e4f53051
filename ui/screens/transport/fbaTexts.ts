// Text lookups of the FBA inbound plan screen: `tf` in supply-ship; every call carries its Chinese default.
import { useCallback } from 'react';
import { useTranslation } from 'react-i18next';
import { kFbaNs } from './fbaModel';

export type Tf = (key: string, defaultValue: string, values?: Record<string, unknown>) => string;

export function useFbaTexts(): { tf: Tf } {
  const { t } = useTranslation(kFbaNs);
  const tf = useCallback<Tf>((key, defaultValue, values) => t(key, { ns: kFbaNs, defaultValue, ...values }), [t]);
  return { tf };
}

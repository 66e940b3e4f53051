// Text lookups of the dashboard (`td`, supply-dashboard). Every call carries its Chinese default,
// which is what shows when a key is in neither file.
import { useCallback } from 'react';
import { useTranslation } from 'react-i18next';
import { kDashboardNs } from './model';

export type Td = (key: string, defaultValue: string, values?: Record<string, unknown>) => string;

export function useDashboardTexts(): { td: Td } {
  const { t } = useTranslation(kDashboardNs);
  const td = useCallback<Td>((key, defaultValue, values) => t(key, { ns: kDashboardNs, defaultValue, ...values }), [t]);
  return { td };
}

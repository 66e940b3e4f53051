// Lookups in the supply-material namespace with the Chinese text as default.
import { useCallback } from 'react';
import { useTranslation } from 'react-i18next';
import { kMaterialNs } from './statuses';

export type MaterialT = (key: string, defaultValue: string, vars?: Record<string, unknown>) => string;

export function useMaterialT(): MaterialT {
  const { t } = useTranslation(kMaterialNs);
  return useCallback((key, defaultValue, vars) => t(key, { ns: kMaterialNs, defaultValue, ...vars }), [t]);
}

/** supply-common texts (buttons, shared messages). */
export function useCommonT(): MaterialT {
  const { t } = useTranslation('supply-common');
  return useCallback((key, defaultValue, vars) => t(key, { ns: 'supply-common', defaultValue, ...vars }), [t]);
}

// The menu tree as this user sees it (recomputed on every token change) and the `nav` lookup.
import { useMemo } from 'react';
import { useTranslation } from 'react-i18next';
import { hasAnyScope } from '../../auth/session';
import { useTokenVersion } from '../../auth/useSession';
import type { Translate } from './navMatch';
import { filterNavTree, kNavTree, type NavGroup } from './navTree';

export function useNavTranslate(): Translate {
  const { t } = useTranslation('nav');
  return useMemo(() => (key: string, fallback: string) => t(key, { ns: 'nav', defaultValue: fallback }), [t]);
}

export function useNavTree(): NavGroup[] {
  const version = useTokenVersion();
  return useMemo(() => {
    void version;
    return filterNavTree(kNavTree, (scopes) => hasAnyScope(...scopes));
  }, [version]);
}

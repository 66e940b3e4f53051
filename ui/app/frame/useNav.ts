// The menu tree as this user sees it (recomputed on every token change) and the text lookup of the
// frame. Menu and user-menu texts come from `nav`; the frame's own texts (theme switch, bell,
// message centre, avatar dialog) are looked up in the suite's shared namespace `common`, which this
// program does not ship, so their Chinese defaults show.
import { useMemo } from 'react';
import { useTranslation } from 'react-i18next';
import { hasAnyScope } from '../../auth/session';
import { useTokenVersion } from '../../auth/useSession';
import type { Translate } from './navMatch';
import { filterNavTree, kNavTree, type NavGroup } from './navTree';

const kNavKeys = /^(groups\.|items\.|avatar\.|logout$|notifications$)/;

export function namespaceOf(key: string): 'nav' | 'common' {
  return kNavKeys.test(key) ? 'nav' : 'common';
}

export function useNavTranslate(): Translate {
  const { t } = useTranslation('nav');
  return useMemo(() => (key: string, fallback: string) => t(key, { ns: namespaceOf(key), defaultValue: fallback }), [t]);
}

export function useNavTree(): NavGroup[] {
  const version = useTokenVersion();
  return useMemo(() => {
    void version;
    return filterNavTree(kNavTree, (scopes) => hasAnyScope(...scopes));
  }, [version]);
}

// Stands in for a screen whose work has not landed yet.
import { useTranslation } from 'react-i18next';
import { useLocation } from 'react-router';

export function NotBuilt() {
  const { t } = useTranslation('supply-common');
  const { pathname } = useLocation();
  return (
    <div style={{ padding: 24, color: '#8c8c8c' }} data-testid="not-built">
      {t('notBuilt', { ns: 'supply-common', defaultValue: '此功能页尚未完成' })}: <code>{pathname}</code>
    </div>
  );
}

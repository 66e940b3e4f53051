// What a tab shows for an in-app path that names no screen (an old link, a typo in a message).
import { Button, Result } from 'antd';
import { useTranslation } from 'react-i18next';
import { useLocation, useNavigate } from 'react-router';

export function NotFound() {
  const { t } = useTranslation('supply-common');
  const { pathname, search } = useLocation();
  const navigate = useNavigate();
  return (
    <Result
      status="404"
      data-testid="not-found"
      title={t('notFound.title', { ns: 'supply-common', defaultValue: '页面不存在' })}
      subTitle={
        <>
          {t('notFound.detail', { ns: 'supply-common', defaultValue: '没有此地址的功能页:' })} <code>{pathname + search}</code>
        </>
      }
      extra={
        <Button type="primary" onClick={() => void navigate('/dashboard')}>
          {t('notFound.home', { ns: 'supply-common', defaultValue: '回到首页' })}
        </Button>
      }
    />
  );
}

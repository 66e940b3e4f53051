// A failed read as the person can act on it: a missing permission, an expired session or a server
// that is down read as such (texts of supply-common); anything else shows the error's own text.
// The retry button repeats the load.
import { Alert, Button } from 'antd';
import { useTranslation } from 'react-i18next';
import { readErrorOf } from './analytics';

export function ReadErrorBanner({ error, onRetry }: { error: string | null | undefined; onRetry: () => void }) {
  const { t } = useTranslation('supply-common');
  if (!error) return null;
  const read = readErrorOf(error);
  const text =
    read.kind === 'forbidden'
      ? t('readError.forbidden', { ns: 'supply-common', defaultValue: '没有查看此数据的权限,请联系管理员开通' })
      : read.kind === 'session'
        ? t('readError.session', { ns: 'supply-common', defaultValue: '登录已过期,请重新登录' })
        : read.kind === 'unavailable'
          ? t('readError.unavailable', { ns: 'supply-common', defaultValue: '服务暂不可用(状态 {{status}}),请稍后重试', status: read.status })
          : error;
  return (
    <Alert
      type="error"
      showIcon
      role="alert"
      style={{ marginBottom: 12 }}
      message={text}
      action={
        <Button size="small" onClick={onRetry}>
          {t('readError.retry', { ns: 'supply-common', defaultValue: '重试' })}
        </Button>
      }
    />
  );
}

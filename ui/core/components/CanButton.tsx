// A button of a business action: shown as usual when the colleague may take the action; otherwise
// hidden (`whenDenied="hide"`, for headline actions such as "新建") or disabled with a tooltip that
// names the missing permission.
import { Button, Tooltip, type ButtonProps } from 'antd';
import { useTranslation } from 'react-i18next';
import { scopeOf, useCan, type PermissionAction } from '../permissions';

export interface CanButtonProps extends ButtonProps {
  action: PermissionAction;
  whenDenied?: 'hide' | 'disable';
}

export function CanButton({ action, whenDenied = 'disable', ...props }: CanButtonProps) {
  const can = useCan();
  const { t } = useTranslation('supply-common');
  if (can(action)) return <Button {...props} />;
  if (whenDenied === 'hide') return null;
  const hint = t('messages.noPermission', {
    ns: 'supply-common',
    scope: scopeOf(action),
    defaultValue: '没有权限执行此操作（需要 {{scope}}），请联系管理员',
  });
  return (
    <Tooltip title={hint}>
      <span style={{ display: 'inline-block' }} data-permission-denied={action}>
        <Button {...props} disabled onClick={undefined} title={undefined} />
      </span>
    </Tooltip>
  );
}

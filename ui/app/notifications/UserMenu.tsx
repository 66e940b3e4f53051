// The avatar at the foot of the rail and its menu: change avatar, personal settings, dashboard, sign out.
import { App as AntApp, Dropdown, Tooltip } from 'antd';
import { useEffect, useState } from 'react';
import { getUserClaims, signOut } from '../../auth/session';
import { useTokenVersion } from '../../auth/useSession';
import { useNavTranslate } from '../frame/useNav';
import { useWorkspace } from '../frame/workspaceContext';
import { fetchMe } from './api';
import { AvatarDialog } from './AvatarDialog';
import { displayNameOf, type Identity } from './model';

function sessionUsername(): string | null {
  const c = getUserClaims();
  const v = c?.username ?? c?.preferred_username ?? c?.name;
  return typeof v === 'string' && v ? v : null;
}

export function UserMenu() {
  const t = useNavTranslate();
  const workspace = useWorkspace();
  const { message } = AntApp.useApp();
  const tokenVersion = useTokenVersion();
  const [me, setMe] = useState<Identity | null>(null);
  const [avatarOpen, setAvatarOpen] = useState(false);

  useEffect(() => {
    let alive = true;
    fetchMe().then(
      (r) => alive && setMe(r),
      () => {},
    );
    return () => {
      alive = false;
    };
  }, [tokenVersion]);

  const name = displayNameOf(me, sessionUsername(), t('userMenu.defaultName', '用户'));

  const leave = async () => {
    try {
      await signOut('/login');
    } catch (e) {
      void message.error(`${t('userMenu.logoutFailed', '退出失败，请重试')}: ${e instanceof Error ? e.message : String(e)}`);
    }
  };

  return (
    <>
      <Dropdown
        trigger={['click']}
        placement="topLeft"
        menu={{
          'aria-label': t('userMenu.label', '用户菜单'),
          items: [
            { key: 'avatar', label: t('userMenu.changeAvatar', '更换头像') },
            { key: 'settings', label: t('avatar.personalSettings', '个人设置') },
            { key: 'dashboard', label: t('avatar.dashboard', '仪表盘') },
            { type: 'divider' },
            { key: 'logout', danger: true, label: t('logout', '退出登录') },
          ],
          onClick: ({ key }) => {
            if (key === 'avatar') setAvatarOpen(true);
            else if (key === 'settings') workspace?.open('/personal-settings');
            else if (key === 'dashboard') workspace?.open('/dashboard');
            else if (key === 'logout') void leave();
          },
        }}
      >
        <Tooltip title={name} placement="right">
          <button type="button" className="cx-avatar-btn" aria-label={t('userMenu.label', '用户菜单')} data-testid="user-avatar">
            {me?.avatarUrl ? <img src={me.avatarUrl} alt={name} /> : name.charAt(0).toUpperCase()}
          </button>
        </Tooltip>
      </Dropdown>
      {avatarOpen ? (
        <AvatarDialog
          current={me?.avatarUrl ?? null}
          onClose={() => setAvatarOpen(false)}
          onSaved={(url) => {
            setMe((m) => ({ ...(m ?? {}), avatarUrl: url }));
            setAvatarOpen(false);
          }}
        />
      ) : null}
    </>
  );
}

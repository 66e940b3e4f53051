// Three round buttons: light, dark, follow the system. The choice is stored at once.
import { DesktopOutlined, MoonOutlined, SunOutlined } from '@ant-design/icons';
import type { Translate } from './navMatch';
import { useTheme, type ThemePreference } from './themeService';

const kChoices: { pref: ThemePreference; key: string; label: string; Icon: typeof SunOutlined }[] = [
  { pref: 'light', key: 'frame.themeLight', label: '浅色', Icon: SunOutlined },
  { pref: 'dark', key: 'frame.themeDark', label: '深色', Icon: MoonOutlined },
  { pref: 'auto', key: 'frame.themeAuto', label: '跟随系统', Icon: DesktopOutlined },
];

export function ThemeSwitch({ t }: { t: Translate }) {
  const { preference, setPreference } = useTheme();
  return (
    <div className="cx-theme-switch" role="group" aria-label={t('frame.theme', '主题')}>
      {kChoices.map(({ pref, key, label, Icon }) => (
        <button
          key={pref}
          type="button"
          className="cx-theme-btn"
          aria-label={t(key, label)}
          title={t(key, label)}
          aria-pressed={preference === pref}
          onClick={() => setPreference(pref)}
        >
          <Icon />
        </button>
      ))}
    </div>
  );
}

// The strip of open tabs under the top bar.
import { CloseOutlined } from '@ant-design/icons';
import type { Translate } from './navMatch';
import type { Tab } from './tabs';

export function TabStrip({ tabs, activeId, t, onActivate, onClose }: {
  tabs: Tab[];
  activeId: string | null;
  t: Translate;
  onActivate: (id: string) => void;
  onClose: (id: string) => void;
}) {
  return (
    <div className="cx-tabstrip" role="tablist" aria-label={t('frame.openTabs', '打开的功能页')}>
      {tabs.map((tab) => (
        <div
          key={tab.id}
          role="tab"
          tabIndex={0}
          className="cx-tab"
          aria-selected={tab.id === activeId}
          data-path={tab.path}
          title={tab.title}
          onClick={() => onActivate(tab.id)}
          onKeyDown={(e) => {
            if (e.key === 'Enter' || e.key === ' ') {
              e.preventDefault();
              onActivate(tab.id);
            }
          }}
        >
          <span className="cx-tab-title">{tab.title}</span>
          <button
            type="button"
            className="cx-tab-close"
            aria-label={t('frame.closeTab', '关闭 ') + tab.title}
            onClick={(e) => {
              e.stopPropagation();
              onClose(tab.id);
            }}
          >
            <CloseOutlined />
          </button>
        </div>
      ))}
    </div>
  );
}

// The navigation rail: logo, one button per group with its pop-out menu, and the user's avatar.
import { RightOutlined } from '@ant-design/icons';
import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { itemLabel, itemMatches, groupLabel, type Translate } from './navMatch';
import { isItem, type NavGroup } from './navTree';
import { kMenuCloseDelayMs, kMenuOpenDelayMs, placeMenu, type MenuPlacement } from './menuPlacement';

interface RailProps {
  tree: NavGroup[];
  activeGroupId: string | null;
  currentPath: string;
  t: Translate;
  onOpen: (path: string) => void;
  /** Called when the pointer rests on an item, so that its screen can be fetched ahead of the click. */
  onPreload?: (path: string) => void;
  footer?: ReactNode;
}

interface OpenMenu {
  groupId: string;
  placement: MenuPlacement;
}

function opensMenu(group: NavGroup): boolean {
  return !group.hidePanel && group.children.filter(isItem).length > 1;
}

export function Rail({ tree, activeGroupId, currentPath, t, onOpen, onPreload, footer }: RailProps) {
  const [menu, setMenu] = useState<OpenMenu | null>(null);
  const openTimer = useRef<number | undefined>(undefined);
  const closeTimer = useRef<number | undefined>(undefined);

  const clearTimers = useCallback(() => {
    window.clearTimeout(openTimer.current);
    window.clearTimeout(closeTimer.current);
  }, []);

  const closeNow = useCallback(() => {
    clearTimers();
    setMenu(null);
  }, [clearTimers]);

  const scheduleClose = useCallback(() => {
    window.clearTimeout(openTimer.current);
    window.clearTimeout(closeTimer.current);
    closeTimer.current = window.setTimeout(() => setMenu(null), kMenuCloseDelayMs);
  }, []);

  const cancelClose = useCallback(() => window.clearTimeout(closeTimer.current), []);

  const scheduleOpen = (group: NavGroup, el: HTMLElement) => {
    clearTimers();
    if (!opensMenu(group)) {
      closeTimer.current = window.setTimeout(() => setMenu(null), kMenuCloseDelayMs);
      return;
    }
    openTimer.current = window.setTimeout(() => {
      const r = el.getBoundingClientRect();
      setMenu({ groupId: group.id, placement: placeMenu(r, window.innerHeight) });
    }, kMenuOpenDelayMs);
  };

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') closeNow();
    };
    // Some web views report a resize when nothing changed (scroll bars, fitting); only a real change
    // of the window's size closes the menu.
    let size = `${window.innerWidth}x${window.innerHeight}`;
    const onResize = () => {
      const now = `${window.innerWidth}x${window.innerHeight}`;
      if (now === size) return;
      size = now;
      closeNow();
    };
    window.addEventListener('keydown', onKey);
    window.addEventListener('resize', onResize);
    return () => {
      window.removeEventListener('keydown', onKey);
      window.removeEventListener('resize', onResize);
      clearTimers();
    };
  }, [closeNow, clearTimers]);

  const open = (path: string) => {
    closeNow();
    onOpen(path);
  };

  const menuGroup = menu ? tree.find((g) => g.id === menu.groupId) : undefined;
  const top = tree.filter((_, i) => i < bottomStart(tree));
  const bottom = tree.filter((_, i) => i >= bottomStart(tree));

  const button = (g: NavGroup) => {
    const Icon = g.icon;
    const label = groupLabel(g, t);
    return (
      <button
        key={g.id}
        type="button"
        className="cx-rail-btn"
        data-active={g.id === activeGroupId}
        data-group={g.id}
        aria-label={label}
        aria-haspopup={opensMenu(g) ? 'menu' : undefined}
        aria-expanded={opensMenu(g) ? menu?.groupId === g.id : undefined}
        onMouseEnter={(e) => {
          scheduleOpen(g, e.currentTarget);
          // A click on the group opens its first item.
          const first = g.children.find(isItem);
          if (first) onPreload?.(first.path);
        }}
        onMouseLeave={scheduleClose}
        onClick={() => {
          const first = g.children.find(isItem);
          if (first) open(first.path);
        }}
      >
        <Icon aria-hidden />
        <span className="cx-rail-btn-label">{label}</span>
        {g.badge != null && g.badge > 0 ? <span className="cx-rail-badge">{g.badge}</span> : null}
      </button>
    );
  };

  return (
    <nav className="cx-rail" aria-label={t('frame.railLabel', '导航')}>
      <button type="button" className="cx-rail-logo" aria-label={t('frame.home', '回到主页')} title={t('frame.home', '回到主页')} onClick={() => open('/')}>
        C
      </button>
      <div className="cx-rail-groups">
        {top.map(button)}
        {bottom.length > 0 ? <div className="cx-rail-sep" role="separator" /> : null}
        {bottom.map(button)}
      </div>
      <div className="cx-rail-foot">{footer}</div>
      {menu && menuGroup
        ? createPortal(
            <div
              className="cx-menu"
              role="menu"
              aria-label={groupLabel(menuGroup, t)}
              data-testid={`rail-menu-${menuGroup.id}`}
              style={{ left: menu.placement.left, top: menu.placement.top, bottom: menu.placement.bottom, maxHeight: menu.placement.maxHeight }}
              onMouseEnter={cancelClose}
              onMouseLeave={scheduleClose}
            >
              <div className="cx-menu-title">{groupLabel(menuGroup, t)}</div>
              {menuGroup.children.map((e, i) => {
                if (!isItem(e)) return <div key={`d${i}`} className="cx-menu-divider">{e.label}</div>;
                const Icon = e.icon;
                const current = itemMatches(e.path, currentPath);
                return (
                  <button
                    key={e.path}
                    type="button"
                    role="menuitem"
                    className="cx-menu-item"
                    data-current={current}
                    aria-current={current ? 'page' : undefined}
                    onMouseEnter={() => onPreload?.(e.path)}
                    onFocus={() => onPreload?.(e.path)}
                    onClick={() => open(e.path)}
                  >
                    {Icon ? <Icon aria-hidden /> : null}
                    <span className="cx-menu-item-text">{itemLabel(e, t)}</span>
                    {e.count != null && e.count > 0 ? <span className="cx-menu-count">{e.count}</span> : null}
                    <RightOutlined className="cx-menu-chevron" aria-hidden />
                  </button>
                );
              })}
            </div>,
            document.body,
          )
        : null}
    </nav>
  );
}

function bottomStart(tree: NavGroup[]): number {
  const i = tree.findIndex((g) => g.railPlacement === 'bottom');
  return i < 0 ? tree.length : i;
}

// The bar above the tabs: application name, breadcrumbs, upgrade badge, bell and theme switch.
import { Fragment, type ReactNode } from 'react';
import type { Crumb, Translate } from './navMatch';
import { ThemeSwitch } from './ThemeSwitch';

export function TopBar({ crumbs, t, onOpen, right }: { crumbs: Crumb[]; t: Translate; onOpen: (path: string) => void; right?: ReactNode }) {
  return (
    <header className="cx-topbar">
      <span className="cx-appname">{t('frame.appName', 'Corvex Supply')}</span>
      <nav className="cx-crumbs" aria-label="breadcrumb" data-testid="breadcrumbs">
        {crumbs.map((c, i) => (
          <Fragment key={i}>
            {i > 0 ? <span style={{ margin: '0 6px', color: 'var(--frame-muted)' }}>›</span> : null}
            {c.current ? (
              <span aria-current="page">{c.label}</span>
            ) : c.path ? (
              <a
                href="#"
                onClick={(e) => {
                  e.preventDefault();
                  onOpen(c.path!);
                }}
              >
                {c.label}
              </a>
            ) : (
              <span>{c.label}</span>
            )}
          </Fragment>
        ))}
      </nav>
      <div className="cx-topbar-right">
        {right}
        <ThemeSwitch t={t} />
      </div>
    </header>
  );
}

import type { ReactNode } from 'react';
import { categoryOf, relativeTime, type NotificationItem } from './model';

export function dotColour(severity: string | undefined): string {
  if (severity === 'critical') return '#ef4444';
  if (severity === 'warning') return '#f59e0b';
  return 'var(--frame-accent)';
}

export function CategoryChip({ n }: { n: Pick<NotificationItem, 'category' | 'type'> }) {
  const c = categoryOf(n);
  if (!c) return null;
  return (
    <span className="cx-nt-chip" style={{ color: c.color, background: c.background }}>
      {c.label}
    </span>
  );
}

export function NotificationRow({ n, onClick, selected, extra }: { n: NotificationItem; onClick: () => void; selected?: boolean; extra?: ReactNode }) {
  return (
    <div
      role="button"
      tabIndex={0}
      className="cx-nt-row"
      data-unread={!n.isRead}
      data-selected={selected ? 'true' : undefined}
      data-testid="notification-row"
      onClick={onClick}
      onKeyDown={(e) => {
        if (e.key === 'Enter') onClick();
      }}
    >
      <span className="cx-nt-dot" style={{ background: n.isRead ? 'transparent' : dotColour(n.severity) }} />
      <div className="cx-nt-row-main">
        <div className="cx-nt-row-top">
          <span className="cx-nt-row-title">{n.title}</span>
          <CategoryChip n={n} />
        </div>
        {n.body ? <div className="cx-nt-row-body">{n.body}</div> : null}
        <div className="cx-nt-row-time">{relativeTime(n.createdAt)}</div>
      </div>
      {extra}
    </div>
  );
}

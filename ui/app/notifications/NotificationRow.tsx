import { useCallback, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavTranslate } from '../frame/useNav';
import { categoryOf, formatRelativeZh, relativeTime, senderName, type NotificationItem, type RelativeFormat } from './model';

/** Relative times in the active language ("3 分钟前", "3 min ago"). */
export function useRelativeFormat(): RelativeFormat {
  const { t } = useTranslation('common');
  return useCallback(
    (unit, count) => t(`relative.${unit}`, { ns: 'common', count, defaultValue: formatRelativeZh(unit, count) }),
    [t],
  );
}

export function dotColour(severity: string | undefined): string {
  if (severity === 'critical') return '#ef4444';
  if (severity === 'warning') return '#f59e0b';
  return 'var(--frame-accent)';
}

export function CategoryChip({ n }: { n: Pick<NotificationItem, 'category' | 'type'> }) {
  const { t } = useTranslation('common');
  const c = categoryOf(n);
  if (!c) return null;
  return (
    <span className="cx-nt-chip" style={{ color: c.color, background: c.background }}>
      {t(`categories.${c.key}`, { ns: 'common', defaultValue: c.label })}
    </span>
  );
}

// A person's note names its writer, so that it never passes for a message of the system.
export function Sender({ n }: { n: Pick<NotificationItem, 'sender'> }) {
  const t = useNavTranslate();
  const name = senderName(n);
  if (!name) return null;
  return (
    <span className="cx-nt-sender" data-testid="notification-sender">
      {t('bell.from', '来自')} {name}
    </span>
  );
}

export function NotificationRow({ n, onClick, selected, extra }: { n: NotificationItem; onClick: () => void; selected?: boolean; extra?: ReactNode }) {
  const relative = useRelativeFormat();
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
        <div className="cx-nt-row-time">
          {relativeTime(n.createdAt, Date.now(), relative)} <Sender n={n} />
        </div>
      </div>
      {extra}
    </div>
  );
}

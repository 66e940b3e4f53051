// The message centre: every notification with filters and a detail pane. Failures of the service
// leave the view as it was.
import { CloseOutlined, DeleteOutlined } from '@ant-design/icons';
import { Button, Modal } from 'antd';
import { useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavTranslate } from '../frame/useNav';
import { clearNotifications, deleteNotification, listNotifications, markAllRead, markRead } from './api';
import { isAlert, putOnTop, type NotificationItem } from './model';
import { CategoryChip, NotificationRow, Sender } from './NotificationRow';

type Filter = 'all' | 'unread' | 'alerts';

export function safeLink(v: unknown): string | null {
  if (typeof v !== 'string' || !v) return null;
  if (v.startsWith('/') && !v.startsWith('//')) return v;
  try {
    const u = new URL(v);
    return u.protocol === 'http:' || u.protocol === 'https:' ? u.toString() : null;
  } catch {
    return null;
  }
}

export function MessageCentre({
  initialSelectedId,
  live,
  onClose,
  onUnreadChange,
  onAllRead,
  onOpenPath,
}: {
  initialSelectedId: string | null;
  live: NotificationItem[];
  onClose: () => void;
  onUnreadChange: (delta: number) => void;
  onAllRead: () => void;
  onOpenPath?: (path: string) => void;
}) {
  const t = useNavTranslate();
  const { i18n } = useTranslation();
  const [items, setItems] = useState<NotificationItem[]>([]);
  const [loading, setLoading] = useState(true);
  const [filter, setFilter] = useState<Filter>('all');
  const [selectedId, setSelectedId] = useState<string | null>(initialSelectedId);
  // Opened again on another notification while showing: the chosen one replaces the detail in the
  // same render, so the previous notification's actions are never on screen for it.
  const [openedOn, setOpenedOn] = useState(initialSelectedId);
  if (openedOn !== initialSelectedId) {
    setOpenedOn(initialSelectedId);
    setSelectedId(initialSelectedId);
  }

  useEffect(() => {
    let alive = true;
    listNotifications({ limit: 100 }).then(
      (r) => {
        if (!alive) return;
        setItems((prev) => prev.reduceRight((acc, n) => putOnTop(acc, n, 1000), r.data));
        setLoading(false);
      },
      () => alive && setLoading(false),
    );
    return () => {
      alive = false;
    };
  }, []);

  // Escape closes the centre wherever the focus is.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') onClose();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onClose]);

  useEffect(() => {
    if (live.length === 0) return;
    setItems((prev) => live.reduceRight((acc, n) => putOnTop(acc, n, 1000), prev));
  }, [live]);

  const unread = items.filter((n) => !n.isRead).length;
  const alerts = items.filter(isAlert).length;
  const shown = useMemo(
    () => items.filter((n) => (filter === 'unread' ? !n.isRead : filter === 'alerts' ? isAlert(n) : true)),
    [items, filter],
  );
  const selected = items.find((n) => n.id === selectedId) ?? null;

  const select = (n: NotificationItem) => {
    setSelectedId(n.id);
    if (!n.isRead) {
      markRead(n.id).then(
        () => {
          setItems((l) => l.map((x) => (x.id === n.id ? { ...x, isRead: true } : x)));
          onUnreadChange(-1);
        },
        () => {},
      );
    }
  };

  // Opened on a notification: it counts as read (the bell marked it already).
  useEffect(() => {
    if (initialSelectedId) setItems((l) => l.map((x) => (x.id === initialSelectedId ? { ...x, isRead: true } : x)));
  }, [initialSelectedId, loading]);

  const remove = (n: NotificationItem) => {
    deleteNotification(n.id).then(
      () => {
        setItems((l) => l.filter((x) => x.id !== n.id));
        if (!n.isRead) onUnreadChange(-1);
        setSelectedId((s) => (s === n.id ? null : s));
      },
      () => {},
    );
  };

  const readAll = () =>
    markAllRead().then(
      () => {
        setItems((l) => l.map((x) => ({ ...x, isRead: true })));
        onAllRead();
      },
      () => {},
    );

  const clearAll = () =>
    clearNotifications().then(
      () => {
        setItems([]);
        setSelectedId(null);
        onAllRead();
      },
      () => {},
    );

  const link = selected ? safeLink(selected.data?.link) ?? safeLink(selected.data?.url) : null;
  const follow = () => {
    if (!link) return;
    if (link.startsWith('/') && onOpenPath) onOpenPath(link);
    else window.open(link, '_blank', 'noopener');
  };

  const chip = (key: Filter, label: string, count: number) => (
    <button type="button" className="cx-nt-filter" aria-pressed={filter === key} onClick={() => setFilter(key)}>
      {label} <span className="cx-nt-filter-count">{count}</span>
    </button>
  );

  return (
    <Modal
      open
      onCancel={onClose}
      footer={null}
      closable={false}
      mask={{ closable: true }}
      centered
      width="min(920px, 94vw)"
      styles={{
        mask: { backdropFilter: 'blur(4px)', background: 'rgba(10, 12, 16, 0.45)' },
        body: { height: 'min(640px, 88vh)', display: 'flex', flexDirection: 'column', padding: 0 },
        container: { padding: 0 },
      }}
      aria-label={t('center.title', '消息中心')}
      data-testid="message-centre"
    >
      <div className="cx-mc" data-testid="message-centre">
        <div className="cx-mc-head">
          <div>
            <div className="cx-mc-title">{t('center.title', '消息中心')}</div>
            <div className="cx-mc-sub">{unread > 0 ? `${unread} ${t('center.unread', '未读')}` : t('center.allRead', '已全部读完')}</div>
          </div>
          <span style={{ flex: 1 }} />
          <Button size="small" disabled={unread === 0} onClick={() => void readAll()}>
            {t('bell.markAllRead', '全部已读')}
          </Button>
          <Button size="small" danger disabled={items.length === 0} onClick={() => void clearAll()}>
            {t('center.clear', '清空')}
          </Button>
          <Button size="small" type="text" icon={<CloseOutlined />} aria-label={t('center.close', '关闭')} onClick={onClose} />
        </div>
        <div className="cx-mc-filters">
          {chip('all', t('center.all', '全部'), items.length)}
          {chip('unread', t('center.unreadFilter', '未读'), unread)}
          {chip('alerts', t('center.alerts', '预警'), alerts)}
        </div>
        <div className="cx-mc-body">
          <div className="cx-mc-list" style={{ width: selected ? '46%' : '100%' }}>
            {loading ? (
              <div className="cx-nt-empty">{t('center.loading', '加载中…')}</div>
            ) : shown.length === 0 ? (
              <div className="cx-nt-empty">{t('bell.empty', '暂无消息')}</div>
            ) : (
              shown.map((n) => (
                <NotificationRow
                  key={n.id}
                  n={n}
                  selected={n.id === selectedId}
                  onClick={() => select(n)}
                  extra={
                    <button
                      type="button"
                      className="cx-nt-row-delete"
                      aria-label={t('center.delete', '删除')}
                      onClick={(e) => {
                        e.stopPropagation();
                        remove(n);
                      }}
                    >
                      <DeleteOutlined />
                    </button>
                  }
                />
              ))
            )}
          </div>
          {selected ? (
            <div className="cx-mc-detail" data-testid="message-detail">
              <div className="cx-mc-detail-meta">
                {selected.severity === 'critical' || selected.severity === 'warning' ? (
                  <span className="cx-nt-dot" style={{ background: selected.severity === 'critical' ? '#ef4444' : '#f59e0b' }} />
                ) : null}
                <CategoryChip n={selected} />
                <span className="cx-nt-row-time">{formatDateTime(selected.createdAt, i18n.language)}</span>
                <Sender n={selected} />
              </div>
              <h3 className="cx-mc-detail-title">{selected.title}</h3>
              <div className="cx-mc-detail-body">{selected.body}</div>
              <DataTable data={selected.data} />
              <div className="cx-mc-detail-actions">
                {link ? (
                  <Button type="primary" size="small" onClick={follow}>
                    {t('center.goHandle', '前往处理')}
                  </Button>
                ) : null}
                <Button size="small" danger onClick={() => remove(selected)}>
                  {t('center.delete', '删除')}
                </Button>
                <Button size="small" onClick={() => setSelectedId(null)}>
                  {t('center.close', '关闭')}
                </Button>
              </div>
            </div>
          ) : null}
        </div>
      </div>
    </Modal>
  );
}

function formatDateTime(iso: string, language: string): string {
  const d = new Date(iso);
  return Number.isNaN(d.getTime()) ? '' : d.toLocaleString(language === 'en-US' ? 'en-US' : 'zh-CN', { hour12: false });
}

function DataTable({ data }: { data: Record<string, unknown> | null | undefined }) {
  const entries = Object.entries(data ?? {}).filter(([k]) => k !== 'link' && k !== 'url');
  if (entries.length === 0) return null;
  return (
    <table className="cx-mc-data">
      <tbody>
        {entries.map(([k, v]) => (
          <tr key={k}>
            <th>{k}</th>
            <td>{typeof v === 'string' ? v : JSON.stringify(v)}</td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}

// The bell in the top bar: unread counter, drop-down list, live pop-ups and the message centre, fed
// by the unread poll and the live event stream.
import { BellOutlined } from '@ant-design/icons';
import { Badge, Button, Popover, Tabs } from 'antd';
import { useCallback, useEffect, useRef, useState } from 'react';
import { getAccessToken } from '../../auth/session';
import { useNavTranslate } from '../frame/useNav';
import { useWorkspace } from '../frame/workspaceContext';
import { listNotifications, markAllRead, markRead, streamUrl, unreadCount } from './api';
import { MessageCentre } from './MessageCentre';
import { countText, isAlert, parseLiveEvent, putOnTop, SeenIds, type NotificationItem } from './model';
import { NotificationRow, Sender } from './NotificationRow';
import './notifications.css';

export const kUnreadPollMs = 30_000;
export const kPopupMs = 4_500;

interface Popup {
  n: NotificationItem;
}

export function NotificationCenter() {
  const t = useNavTranslate();
  const workspace = useWorkspace();
  const [unread, setUnread] = useState(0);
  const [open, setOpen] = useState(false);
  const [list, setList] = useState<NotificationItem[]>([]);
  const [popups, setPopups] = useState<Popup[]>([]);
  const [centre, setCentre] = useState<{ open: boolean; selectedId: string | null; live: NotificationItem[] }>({
    open: false,
    selectedId: null,
    live: [],
  });
  const seen = useRef(new SeenIds());
  const timers = useRef(new Map<string, number>());

  const refreshCount = useCallback(() => {
    unreadCount().then(setUnread, () => {});
  }, []);

  useEffect(() => {
    refreshCount();
    const h = window.setInterval(refreshCount, kUnreadPollMs);
    return () => window.clearInterval(h);
  }, [refreshCount]);

  const dropPopup = useCallback((id: string) => {
    window.clearTimeout(timers.current.get(id));
    timers.current.delete(id);
    setPopups((p) => p.filter((x) => x.n.id !== id));
  }, []);

  // The live stream: opened once the access token has been read, closed with the frame.
  useEffect(() => {
    if (typeof EventSource === 'undefined') return;
    const token = getAccessToken();
    const es = new EventSource(streamUrl(token), { withCredentials: true });
    es.onmessage = (e: MessageEvent<string>) => {
      const ev = parseLiveEvent(e.data);
      if (!ev) return;
      if (ev.kind === 'unread' && ev.count != null) {
        setUnread(ev.count);
        return;
      }
      const n = ev.notification!;
      setList((l) => putOnTop(l, n));
      setCentre((c) => (c.open ? { ...c, live: putOnTop(c.live, n, 100) } : c));
      if (seen.current.add(n.id)) {
        setPopups((p) => [...p.filter((x) => x.n.id !== n.id), { n }]);
        timers.current.set(n.id, window.setTimeout(() => dropPopup(n.id), kPopupMs));
      }
    };
    const pending = timers.current;
    return () => {
      es.close();
      pending.forEach((h) => window.clearTimeout(h));
      pending.clear();
    };
  }, [dropPopup]);

  const loadList = useCallback(() => {
    listNotifications({ limit: 20 }).then(
      (r) => {
        setList(r.data);
        setUnread(r.unread);
      },
      () => {},
    );
  }, []);

  const openCentre = (selectedId: string | null) => setCentre({ open: true, selectedId, live: [] });

  const markOneRead = (n: NotificationItem) => {
    if (n.isRead) return;
    setList((l) => l.map((x) => (x.id === n.id ? { ...x, isRead: true } : x)));
    setUnread((u) => Math.max(0, u - 1));
    markRead(n.id).catch(() => {});
  };

  const onRow = (n: NotificationItem) => {
    markOneRead(n);
    setOpen(false);
    openCentre(n.id);
  };

  const onPopup = (n: NotificationItem) => {
    markOneRead(n);
    dropPopup(n.id);
    openCentre(n.id);
  };

  const allRead = () => {
    markAllRead().then(
      () => {
        setList((l) => l.map((x) => ({ ...x, isRead: true })));
        setUnread(0);
      },
      () => {},
    );
  };

  const alerts = list.filter(isAlert);
  const messages = list.filter((n) => !isAlert(n));
  const rows = (items: NotificationItem[]) =>
    items.length === 0 ? (
      <div className="cx-nt-empty">{t('bell.empty', '暂无消息')}</div>
    ) : (
      <div className="cx-nt-list">
        {items.map((n) => (
          <NotificationRow key={n.id} n={n} onClick={() => onRow(n)} />
        ))}
      </div>
    );

  const panel = (
    <div className="cx-nt-drop" data-testid="bell-dropdown">
      <div className="cx-nt-head">
        <BellOutlined />
        <span className="cx-nt-head-title">{t('bell.label', '消息')}</span>
        {unread > 0 ? <span className="cx-nt-pill">{countText(unread)}</span> : null}
        <span style={{ flex: 1 }} />
        <Button size="small" type="link" onClick={allRead}>
          {t('bell.markAllRead', '全部已读')}
        </Button>
      </div>
      {alerts.length > 0 ? (
        <Tabs
          size="small"
          items={[
            { key: 'messages', label: t('bell.messages', '消息'), children: rows(messages) },
            { key: 'alerts', label: t('bell.alerts', '预警'), children: rows(alerts) },
          ]}
        />
      ) : (
        rows(list)
      )}
      <div className="cx-nt-foot">
        <Button
          type="link"
          size="small"
          onClick={() => {
            setOpen(false);
            openCentre(null);
          }}
        >
          {t('bell.viewAll', '查看全部 →')}
        </Button>
      </div>
    </div>
  );

  return (
    <>
      <Popover
        open={open}
        onOpenChange={(v) => {
          setOpen(v);
          if (v) loadList();
        }}
        trigger="click"
        placement="bottomRight"
        arrow={false}
        content={panel}
        styles={{ container: { padding: 0 } }}
      >
        <button type="button" className="cx-bell" aria-label={t('bell.label', '消息')} data-testid="bell">
          <Badge count={countText(unread)} size="small" offset={[2, -2]} color="#ef4444">
            <BellOutlined style={{ fontSize: 18 }} />
          </Badge>
        </button>
      </Popover>
      <div className="cx-nt-popups">
        {popups.map(({ n }) => (
          <div
            key={n.id}
            role="button"
            tabIndex={0}
            className="cx-nt-popup"
            data-severity={n.severity}
            data-testid="notification-popup"
            onClick={() => onPopup(n)}
            onKeyDown={(e) => {
              if (e.key === 'Enter' || e.key === ' ') {
                e.preventDefault();
                onPopup(n);
              }
            }}
          >
            <div className="cx-nt-popup-title">{n.title}</div>
            {n.body ? <div className="cx-nt-popup-body">{n.body}</div> : null}
            <Sender n={n} />
          </div>
        ))}
      </div>
      {centre.open ? (
        <MessageCentre
          initialSelectedId={centre.selectedId}
          live={centre.live}
          onClose={() => setCentre({ open: false, selectedId: null, live: [] })}
          onOpenPath={(path) => {
            setCentre({ open: false, selectedId: null, live: [] });
            workspace?.open(path);
          }}
          onUnreadChange={(delta) => setUnread((u) => Math.max(0, u + delta))}
          onAllRead={() => {
            setUnread(0);
            setList((l) => l.map((x) => ({ ...x, isRead: true })));
          }}
        />
      ) : null}
    </>
  );
}

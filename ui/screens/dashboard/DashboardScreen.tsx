// "/dashboard": the opening overview of purchasing, stock, shipping, 1688 and FBA in one request,
// the freshness of the synchronised sources with "一键同步", the 30-day trends, short alert lists and
// quick links. Every figure is the server's; cards and links open their screen in this tab.
import { ReloadOutlined, SyncOutlined } from '@ant-design/icons';
import { Alert, Button, Card, Spin, Tag, Tooltip } from 'antd';
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { Link, useNavigate } from 'react-router';
import { Chart } from '../../core/charts/Chart';
import { isEmptySeries, trendOption, type Point } from '../../core/charts/options';
import { chipStyle, type ChipColour } from '../../core/components/StatusChip';
import { PageHeader } from '../../core/components/PageHeader';
import { formatAmount, formatDate, formatQty, formatYuan } from '../../core/format';
import { dashboardApi } from './api';
import './dashboard.css';
import { freshness, kAlertListSize, kQuickLinks, kSections, kTrends, type FigureCard, type Tone, type TrendDef } from './model';
import { useDashboardTexts, type Td } from './texts';
import type { Overview, OverviewAlerts, SyncedAt } from './types';
import { useLoaded } from '../../core/hooks/useLoaded';

const kToneChip: Record<Tone, ChipColour> = { green: 'success', amber: 'warning', red: 'danger' };

function Chip({ tone, text, tip }: { tone: Tone; text: string; tip: string }) {
  return (
    <Tooltip title={tip} trigger={['hover', 'focus']}>
      <Tag style={chipStyle(kToneChip[tone])} data-tone={tone} className="cx-dash-chip" tabIndex={0}>
        {text}
      </Tag>
    </Tooltip>
  );
}

/** How long ago a source was synchronised: a coloured chip whose tooltip holds the raw time. */
export function FreshnessChip({ at, now }: { at: SyncedAt; now: number }) {
  const { td } = useDashboardTexts();
  const f = freshness(at, now);
  const never = td('fresh.never', '从未同步');
  const text =
    f.key === 'never'
      ? never
      : f.key === 'now'
        ? td('fresh.now', '刚刚')
        : f.key === 'minutes'
          ? td('fresh.minutes', '{{m}} 分钟前', { m: f.n })
          : f.key === 'hours'
            ? td('fresh.hours', '{{h}} 小时前', { h: f.n })
            : td('fresh.days', '{{d}} 天前', { d: f.n });
  return <Chip tone={f.tone} text={text} tip={at == null || at === '' ? never : String(at)} />;
}

function SyncTile({ title, sub, chip }: { title: string; sub?: string | null; chip: ReactNode }) {
  return (
    <div className="cx-dash-tile" data-testid="sync-tile">
      <div>
        <div className="cx-dash-tile-title">{title}</div>
        {sub ? <div className="cx-dash-muted">{sub}</div> : null}
      </div>
      {chip}
    </div>
  );
}

function FigureCardView({ card, overview, td, note }: { card: FigureCard; overview: Overview; td: Td; note?: string | null }) {
  const value = card.value(overview);
  const label = td(`cards.${card.key}`, card.label);
  const shown = card.amount ? formatYuan(value) : formatQty(value);
  return (
    <Link to={card.path} className="cx-dash-card" data-card={card.key} aria-label={`${label} ${shown}`}>
      <div className="cx-dash-muted">{label}</div>
      <div className="cx-dash-figure" data-tone={card.tone ?? 'none'}>
        {shown}
      </div>
      {note ? <div className="cx-dash-note">{note}</div> : null}
    </Link>
  );
}

function TrendChart({ def, points, td }: { def: TrendDef; points: Point[]; td: Td }) {
  const label = td(`trends.${def.key}`, def.label);
  const option = useMemo(
    () =>
      trendOption(points, {
        kind: def.kind,
        color: def.color,
        integer: def.integer,
        labelEvery: 7,
        format: def.amount ? formatYuan : formatQty,
      }),
    [points, def],
  );
  return (
    <Card size="small" title={label} data-trend={def.key}>
      <Chart option={option} height={200} empty={isEmptySeries(points.map((p) => p.value))} emptyText={td('trends.empty', '暂无数据')} label={label} />
    </Card>
  );
}

function AlertList<T>({ title, rows, render, td }: { title: string; rows: T[]; render: (row: T) => ReactNode; td: Td }) {
  const shown = rows.slice(0, kAlertListSize);
  return (
    <Card
      size="small"
      title={title}
      extra={rows.length > shown.length ? <span className="cx-dash-muted">{td('alerts.total', '共 {{n}} 条', { n: formatQty(rows.length) })}</span> : null}
      data-alerts={title}
    >
      {shown.length === 0 ? (
        <div className="cx-dash-muted">{td('alerts.empty', '暂无预警')}</div>
      ) : (
        <ul className="cx-dash-list">
          {shown.map((row, i) => (
            <li key={i}>{render(row)}</li>
          ))}
        </ul>
      )}
    </Card>
  );
}

// Amounts of the alert list are yuan unless the server names another currency.
function poAmount(amount: number, currency: string | undefined): string {
  return !currency || currency === 'CNY' ? formatYuan(amount) : `${currency} ${formatAmount(amount)}`;
}

function AlertLists({ alerts, td }: { alerts: Partial<OverviewAlerts> | undefined; td: Td }) {
  return (
    <div className="cx-dash-grid cx-dash-grid-3">
      <AlertList
        title={td('alerts.lowStock', '低库存 / 缺货')}
        rows={alerts?.lowStock ?? []}
        td={td}
        render={(r) => (
          <>
            <code>{r.sku}</code>
            <span className="cx-dash-muted">
              {td('alerts.available', '可用')} {formatQty(r.currentStock)} / {td('alerts.threshold', '阈值')} {formatQty(r.threshold)}
            </span>
          </>
        )}
      />
      <AlertList
        title={td('alerts.pendingPo', '待审批采购单')}
        rows={alerts?.pendingPo ?? []}
        td={td}
        render={(r) => (
          <>
            <span>
              {r.orderNo || r.id.slice(0, 8)}
              {r.supplierName ? ` · ${r.supplierName}` : ''}
            </span>
            <span>{poAmount(r.totalAmount, r.currencyCode)}</span>
          </>
        )}
      />
      <AlertList
        title={td('alerts.pendingShip', '待发货单')}
        rows={alerts?.pendingShip ?? []}
        td={td}
        render={(r) => (
          <>
            <span>{r.shipNo || r.id.slice(0, 8)}</span>
            <span className="cx-dash-muted">{formatDate(r.createdAt)}</span>
          </>
        )}
      />
    </div>
  );
}

/** The clock of the freshness chips, moved on every half minute so that "刚刚" ages while the tab stays open. */
export const kClockTickMs = 30_000;

function useClockTick(): void {
  const [, setTick] = useState(0);
  useEffect(() => {
    const timer = setInterval(() => setTick((x) => x + 1), kClockTickMs);
    return () => clearInterval(timer);
  }, []);
}

function Body({ overview, td, syncing, onSyncAll }: { overview: Overview; td: Td; syncing: boolean; onSyncAll: () => void }) {
  const navigate = useNavigate();
  // Every render (a tick or a new reply) reads the chips against the present time.
  useClockTick();
  const now = Date.now();
  const alibaba = overview.sync?.alibaba;
  const fba = overview.sync?.fba;
  const credentials = alibaba?.credentialCount ?? 0;
  const shops = fba?.shopCount ?? 0;
  const foreign = overview.kpi?.purchase?.monthForeignOrders ?? 0;
  const notes: Record<string, string | null> = {
    monthAmount: foreign > 0 ? td('cards.monthForeignOrders', '另有 {{n}} 笔外币订单未计入', { n: formatQty(foreign) }) : null,
  };

  return (
    <>
      <Card
        size="small"
        title={td('sync.title', '数据同步')}
        className="cx-dash-block"
        extra={
          <Button type="primary" icon={<SyncOutlined spin={syncing} />} disabled={syncing} onClick={onSyncAll}>
            {syncing ? td('sync.running', '同步中…') : td('sync.all', '一键同步')}
          </Button>
        }
      >
        <div className="cx-dash-grid cx-dash-grid-3">
          <SyncTile
            title={td('sync.alibaba', '1688 订单')}
            sub={credentials > 0 ? td('sync.credentials', '{{n}} 个授权', { n: formatQty(credentials) }) : null}
            chip={<FreshnessChip at={alibaba?.lastSyncedAt} now={now} />}
          />
          <SyncTile
            title={td('sync.fba', 'FBA 库存')}
            sub={shops > 0 ? td('sync.shops', '{{n}} 个店铺', { n: formatQty(shops) }) : null}
            chip={<FreshnessChip at={fba?.lastSyncedAt} now={now} />}
          />
          <SyncTile title={td('sync.local', '本地库存')} chip={<Chip tone="red" text="—" tip={td('fresh.never', '从未同步')} />} />
        </div>
      </Card>

      {kSections.map((section) => (
        <section key={section.key} className="cx-dash-block" aria-label={td(`sections.${section.key}`, section.title)}>
          <h2 className="cx-dash-heading">{td(`sections.${section.key}`, section.title)}</h2>
          <div className="cx-dash-grid cx-dash-cards">
            {section.cards.map((card) => (
              <FigureCardView key={card.key} card={card} overview={overview} td={td} note={notes[card.key]} />
            ))}
          </div>
        </section>
      ))}

      <section className="cx-dash-block" aria-label={td('trends.title', '近 30 天趋势')}>
        <h2 className="cx-dash-heading">{td('trends.title', '近 30 天趋势')}</h2>
        <div className="cx-dash-grid cx-dash-grid-3">
          {kTrends.map((def) => (
            <TrendChart key={def.key} def={def} points={overview.trends?.[def.key] ?? []} td={td} />
          ))}
        </div>
      </section>

      <div className="cx-dash-grid cx-dash-bottom">
        <section aria-label={td('alerts.title', '预警速览')}>
          <h2 className="cx-dash-heading">{td('alerts.title', '预警速览')}</h2>
          <AlertLists alerts={overview.alerts} td={td} />
        </section>
        <section aria-label={td('links.title', '快捷入口')}>
          <h2 className="cx-dash-heading">{td('links.title', '快捷入口')}</h2>
          <div className="cx-dash-grid cx-dash-links">
            {kQuickLinks.map((l) => (
              <Button key={l.key} block onClick={() => void navigate(l.path)}>
                {td(`links.${l.key}`, l.label)}
              </Button>
            ))}
          </div>
        </section>
      </div>
    </>
  );
}

export function DashboardScreen() {
  const { td } = useDashboardTexts();
  // The previous overview stays on screen while a reload runs and when it fails.
  const data = useLoaded<Overview | null>(dashboardApi.overview, null);
  const [syncing, setSyncing] = useState(false);
  const alive = useRef(true);
  useEffect(
    () => () => {
      alive.current = false;
    },
    [],
  );

  const { reload } = data;
  const syncAll = useCallback(() => {
    setSyncing(true);
    void dashboardApi.syncAll().finally(() => {
      if (!alive.current) return;
      setSyncing(false);
      reload();
    });
  }, [reload]);

  return (
    <div className="cx-dash">
      <PageHeader
        title={td('title', '经营仪表盘')}
        description={td('subtitle', '采购、库存、发货与 1688/FBA 的整体经营概览')}
        actions={
          <Button icon={<ReloadOutlined />} onClick={reload} loading={data.loading && data.value != null}>
            {td('refresh', '刷新')}
          </Button>
        }
      />
      {data.error ? (
        <Alert
          type="error"
          showIcon
          role="alert"
          className="cx-dash-block"
          title={`${td('loadFailed', '加载失败')}: ${data.error}`}
          action={
            <Button size="small" danger onClick={reload}>
              {td('retry', '重试')}
            </Button>
          }
        />
      ) : null}
      {data.value ? (
        <Body overview={data.value} td={td} syncing={syncing} onSyncAll={syncAll} />
      ) : data.loading ? (
        <div className="cx-dash-loading" data-testid="dashboard-loading">
          <Spin size="large" />
        </div>
      ) : null}
    </div>
  );
}

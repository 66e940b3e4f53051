// The cells of the products list that load on first opening: weight and dimensions, tiered prices,
// suppliers and stock. Each keeps what it loaded; a failed load shows the empty state.
import { Button, Empty, Popover, Spin, Tabs } from 'antd';
import { DataTable } from '../../core/components/DataTable';
import { useCallback, useRef, useState, type ReactNode } from 'react';
import { formatAmount, formatQty } from '../../core/format';
import { inventoryInfo, tieredPrices } from './api';
import { isOverseasStock } from './statuses';
import { useMaterialT } from './text';
import type { InventoryInfo, InventorySupplier, Product, StockRow, WisePrice } from './types';

/** Shares one inventory-information request per SKU among the weight, supplier and stock cells. */
export class InventoryInfoCache {
  private readonly entries = new Map<string, Promise<InventoryInfo>>();

  get(skuCode: string): Promise<InventoryInfo> {
    let p = this.entries.get(skuCode);
    if (!p) {
      p = inventoryInfo(skuCode).catch(() => ({}) as InventoryInfo);
      this.entries.set(skuCode, p);
    }
    return p;
  }

  clear(): void {
    this.entries.clear();
  }
}

/** Loads once, on the first call of `open`; a failure leaves `fallback`. */
function useLoadOnce<T>(load: () => Promise<T>, fallback: T) {
  const [data, setData] = useState<T | null>(null);
  const [loading, setLoading] = useState(false);
  const started = useRef(false);
  const open = useCallback(() => {
    if (started.current) return;
    started.current = true;
    setLoading(true);
    load()
      .then(setData, () => setData(fallback))
      .finally(() => setLoading(false));
  }, [load, fallback]);
  return { data, loading, open };
}

/**
 * The pop-over itself is mounted on the first click only: twenty rows with four pop-overs each
 * would otherwise set up eighty positioned layers on every page turn.
 */
function LazyPopover({ title, trigger, onOpen, children }: { title: ReactNode; trigger: ReactNode; onOpen: () => void; children: ReactNode }) {
  const [armed, setArmed] = useState(false);
  const [open, setOpen] = useState(false);
  if (!armed) {
    return (
      <span
        onClickCapture={() => {
          setArmed(true);
          setOpen(true);
          onOpen();
        }}
      >
        {trigger}
      </span>
    );
  }
  return (
    <Popover
      trigger="click"
      open={open}
      title={title}
      content={<div style={{ minWidth: 220, maxWidth: 360 }}>{children}</div>}
      onOpenChange={(o) => {
        setOpen(o);
        if (o) onOpen();
      }}
    >
      {trigger}
    </Popover>
  );
}

const dash = (v: unknown) => (v == null || v === '' ? '-' : String(v));
const kNoInfo: InventoryInfo = {};
const kNoPrices: WisePrice[] = [];

export function WeightCell({ product, cache }: { product: Product; cache: InventoryInfoCache }) {
  const t = useMaterialT();
  const load = useCallback(() => cache.get(product.skuCode), [cache, product.skuCode]);
  const { data, loading, open } = useLoadOnce(load, kNoInfo);
  const d = data?.itemDim;
  return (
    <LazyPopover
      title={t('localProduct.col.weight', '重量(kg)')}
      onOpen={open}
      trigger={
        <Button type="link" size="small" style={{ padding: 0 }}>
          {t('localProduct.col.weight', '重量(kg)')}
        </Button>
      }
    >
      <Spin spinning={loading}>
        {data && !d ? (
          <Empty image={Empty.PRESENTED_IMAGE_SIMPLE} />
        ) : (
          <div data-testid="weight-pop">
            <div>
              {t('localProduct.col.weight', '重量(kg)')}: {dash(d?.weightKg)}
            </div>
            <div>
              L×W×H (cm): {dash(d?.lengthCm)}×{dash(d?.widthCm)}×{dash(d?.heightCm)}
            </div>
          </div>
        )}
      </Spin>
    </LazyPopover>
  );
}

export function CostCell({ product }: { product: Product }) {
  const t = useMaterialT();
  const load = useCallback(() => tieredPrices(product.id), [product.id]);
  const { data, loading, open } = useLoadOnce(load, kNoPrices);
  const cost = product.costPrice;
  if (cost == null || cost === '') return <span>-</span>;
  return (
    <LazyPopover
      title={t('localProduct.tieredPrice', '阶梯采购价')}
      onOpen={open}
      trigger={
        <Button type="link" size="small" style={{ padding: 0 }}>
          {formatAmount(cost)}
        </Button>
      }
    >
      <Spin spinning={loading}>
        {data && data.length === 0 ? (
          <span>{t('localProduct.noTieredPrice', '暂无阶梯价')}</span>
        ) : (
          <DataTable<WisePrice>
            size="small"
            pagination={false}
            rowKey={(r, i) => r.id ?? String(i)}
            dataSource={data ?? []}
            columns={[
              { key: 'min', title: t('localProduct.minQty', '起订量'), render: (_, r) => formatQty(Number(r.minQty)) },
              { key: 'price', title: t('localProduct.unitPrice', '单价'), render: (_, r) => formatAmount(r.unitPrice) },
            ]}
          />
        )}
      </Spin>
    </LazyPopover>
  );
}

function supplierName(s: InventorySupplier): string {
  return s.supplierName || s.shortName || s.fullName || '-';
}

function leadTime(s: InventorySupplier): string {
  return dash(s.deliveryCycle ?? s.leadTimeDays);
}

export function SupplierCell({ product, cache }: { product: Product; cache: InventoryInfoCache }) {
  const t = useMaterialT();
  const load = useCallback(() => cache.get(product.skuCode), [cache, product.skuCode]);
  const { data, loading, open } = useLoadOnce(load, kNoInfo);
  const list = data?.supplierList ?? [];
  const main = list.find((s) => s.isDefault) ?? list[0];
  return (
    <LazyPopover
      title={t('localProduct.col.supplier', '供应商')}
      onOpen={open}
      trigger={
        <Button type="link" size="small" style={{ padding: 0, height: 'auto', textAlign: 'left', whiteSpace: 'normal' }}>
          {main ? (
            <span>
              <div>{supplierName(main)}</div>
              <div style={{ fontSize: 12, color: 'var(--frame-muted, #5E6C79)' }}>
                {t('localProduct.leadTime', '供货周期:')}
                {leadTime(main)}d
              </div>
            </span>
          ) : (
            t('localProduct.col.supplier', '供应商')
          )}
        </Button>
      }
    >
      <Spin spinning={loading}>
        {data && list.length === 0 ? (
          <Empty image={Empty.PRESENTED_IMAGE_SIMPLE} />
        ) : (
          <ul style={{ listStyle: 'none', margin: 0, padding: 0 }}>
            {list.map((s, i) => (
              <li key={i} style={{ display: 'flex', gap: 8, justifyContent: 'space-between' }}>
                <span>{supplierName(s)}</span>
                <span>
                  {t('localProduct.leadTime', '供货周期:')}
                  {leadTime(s)}d {s.isDefault ? <b style={{ color: 'var(--corvex-success, #2E7D4F)' }}>{t('localProduct.enabled', '启用')}</b> : null}
                </span>
              </li>
            ))}
          </ul>
        )}
      </Spin>
    </LazyPopover>
  );
}

function StockTable({ rows }: { rows: StockRow[] }) {
  const t = useMaterialT();
  if (rows.length === 0) return <span>{t('localProduct.noStock', '暂无库存数据')}</span>;
  return (
    <DataTable<StockRow>
      size="small"
      pagination={false}
      rowKey={(_, i) => String(i)}
      dataSource={rows}
      columns={[
        { key: 'wh', title: t('localProduct.warehouseName', '仓库名称'), render: (_, r) => r.warehouseName ?? r.name ?? '-' },
        { key: 'qty', title: t('localProduct.stock', '库存'), render: (_, r) => formatQty(Number(r.quantity ?? 0)) },
      ]}
    />
  );
}

export function StockCell({ product, cache }: { product: Product; cache: InventoryInfoCache }) {
  const t = useMaterialT();
  const load = useCallback(() => cache.get(product.skuCode), [cache, product.skuCode]);
  const { data, loading, open } = useLoadOnce(load, kNoInfo);
  const rows = data?.inventoryList ?? data?.inventory ?? [];
  return (
    <LazyPopover
      title={t('localProduct.stockTitle', '产品库存')}
      onOpen={open}
      trigger={
        <Button type="link" size="small" style={{ padding: 0 }}>
          {t('localProduct.viewStock', '查看')}
        </Button>
      }
    >
      <Spin spinning={loading}>
        <Tabs
          size="small"
          items={[
            { key: 'local', label: t('localProduct.localWarehouse', '本地仓'), children: <StockTable rows={rows.filter((r) => !isOverseasStock(r))} /> },
            { key: 'oversea', label: t('localProduct.overseasWarehouse', '海外仓'), children: <StockTable rows={rows.filter(isOverseasStock)} /> },
          ]}
        />
      </Spin>
    </LazyPopover>
  );
}

// The fixed pickers: RemotePicker with the paths and labels every screen shares. A screen may
// override the label and placeholder.
import { Form, Select } from 'antd';
import { RemotePicker, type PickerRecord, type RemotePickerProps } from './RemotePicker';

type FixedProps = Omit<RemotePickerProps, 'fetchPath' | 'getLabel' | 'getDescription' | 'fetchParams' | 'recordPath'>;

const text = (v: unknown): string => (v == null ? '' : String(v));

export const kPickerLimit = 200;

export function SkuPicker(p: FixedProps) {
  return (
    <RemotePicker
      label="SKU"
      placeholder="搜索 SKU / 产品名 / ASIN"
      {...p}
      fetchPath="/supply/material/list?pageSize=200"
      limit={kPickerLimit}
      getLabel={(r) => text(r.sku) + (r.productName ? ' — ' + text(r.productName) : '')}
      getDescription={(r) => text(r.asin)}
    />
  );
}

export function WarehousePicker(p: FixedProps) {
  return <RemotePicker label="仓库" placeholder="选择仓库" {...p} fetchPath="/supply/warehouse/list" getLabel={(r) => text(r.name)} getDescription={(r) => text(r.warehouseCode)} />;
}

const shelfPath = (id: string) => `/supply/warehouse/shelves/${encodeURIComponent(id)}`;

export function ShelfPicker({ warehouseId, ...p }: FixedProps & { warehouseId?: string | null }) {
  const has = !!warehouseId;
  return (
    <RemotePicker
      label="库位"
      {...p}
      placeholder={has ? p.placeholder ?? '搜索库位' : '先选择仓库'}
      isDisabled={!has || p.isDisabled}
      fetchPath={has ? `/supply/warehouse/shelves/by-warehouse/${encodeURIComponent(warehouseId!)}` : undefined}
      recordPath={shelfPath}
      getLabel={(r) => text(r.shelfCode) + (r.shelfName ? ` (${text(r.shelfName)})` : '')}
    />
  );
}

export function supplierLabel(r: PickerRecord): string {
  return text(r.shortName) || text(r.fullName) || text(r.supplierCode) || text(r.id);
}

export function SupplierPicker(p: FixedProps) {
  return (
    <RemotePicker
      label="供应商"
      placeholder="搜索供应商简称/编码"
      {...p}
      fetchPath="/supply/suppliers?pageSize=200"
      limit={kPickerLimit}
      getLabel={supplierLabel}
      getDescription={(r) => text(r.supplierCode)}
    />
  );
}

export function CarrierPicker(p: FixedProps) {
  return (
    <RemotePicker
      label="货代"
      placeholder="选择货代"
      {...p}
      fetchPath="/supply/carriers"
      getLabel={(r) => text(r.carrierName)}
      getDescription={(r) => text(r.carrierCode) + (r.carrierType ? ' · ' + text(r.carrierType) : '')}
    />
  );
}

export function CategoryPicker(p: FixedProps) {
  return <RemotePicker label="类目" placeholder="搜索类目" {...p} fetchPath="/supply/material-categories" getLabel={(r) => text(r.name)} />;
}

export function BrandPicker(p: FixedProps) {
  return <RemotePicker label="品牌" placeholder="搜索品牌" {...p} fetchPath="/supply/material/brands" getLabel={(r) => text(r.brandName)} getDescription={(r) => text(r.brandCode)} />;
}

export interface Currency {
  code: string;
  name: string;
}

export const kCurrencies: Currency[] = [
  { code: 'CNY', name: '人民币' },
  { code: 'USD', name: '美元' },
  { code: 'EUR', name: '欧元' },
  { code: 'GBP', name: '英镑' },
  { code: 'JPY', name: '日元' },
  { code: 'CAD', name: '加拿大元' },
  { code: 'AUD', name: '澳元' },
  { code: 'HKD', name: '港币' },
  { code: 'TWD', name: '新台币' },
  { code: 'SGD', name: '新加坡元' },
];

export function CurrencyPicker({ label = '币种', placeholder = '选择币种', value, onChange, isDisabled, size = 'middle' }: {
  label?: string;
  placeholder?: string;
  value?: string | null;
  onChange?: (code: string | null, currency: Currency | null) => void;
  isDisabled?: boolean;
  size?: 'small' | 'middle' | 'large';
}) {
  return (
    <Form.Item label={label} style={{ marginBottom: label ? undefined : 0 }}>
      <Select
        showSearch={{ optionFilterProp: 'label' }}
        allowClear
        size={size}
        disabled={isDisabled}
        placeholder={placeholder}
        aria-label={label}
        value={value ?? undefined}
        options={kCurrencies.map((c) => ({ value: c.code, label: `${c.code} - ${c.name}`, name: c.name }))}
        optionRender={(o) => (
          <div>
            <div>{o.label}</div>
            <div style={{ fontSize: 12, color: 'var(--frame-muted, #5E6C79)' }}>{o.data.name}</div>
          </div>
        )}
        onChange={(code: string | undefined) => onChange?.(code ?? null, kCurrencies.find((c) => c.code === code) ?? null)}
        style={{ width: '100%' }}
      />
    </Form.Item>
  );
}

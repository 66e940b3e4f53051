// Several shelves of one warehouse, or several SKUs, chosen at once (the scope of a stock-taking).
import { Form, Select } from 'antd';
import { useRemoteOptions, foldText, type PickerRecord } from '../../core/components/RemotePicker';
import { kPickerLimit } from '../../core/components/pickers';

interface MultiProps {
  label: string;
  placeholder?: string;
  value: string[];
  onChange: (ids: string[]) => void;
  isRequired?: boolean;
}

const text = (v: unknown): string => (v == null ? '' : String(v));

function MultiPicker({ label, placeholder, value, onChange, isRequired, url, getLabel, disabled }: MultiProps & { url: string | null; getLabel: (r: PickerRecord) => string; disabled?: boolean }) {
  const { rows, loading, error } = useRemoteOptions<PickerRecord>(url, kPickerLimit);
  return (
    <Form.Item label={label} required={isRequired} validateStatus={error ? 'error' : undefined} help={error ?? undefined}>
      <Select
        mode="multiple"
        allowClear
        aria-label={label}
        placeholder={placeholder}
        disabled={disabled}
        loading={loading}
        value={value}
        options={rows.map((r) => ({ value: String(r.id), label: getLabel(r) }))}
        showSearch={{ filterOption: (input, option) => foldText(String(option?.label ?? '')).includes(foldText(input)) }}
        onChange={(ids: string[]) => onChange(ids)}
        style={{ width: '100%' }}
      />
    </Form.Item>
  );
}

export function MultiShelfPicker({ warehouseId, ...p }: MultiProps & { warehouseId: string | null }) {
  return (
    <MultiPicker
      {...p}
      placeholder={warehouseId ? p.placeholder : '先选择仓库'}
      disabled={!warehouseId}
      url={warehouseId ? `/supply/warehouse/shelves/by-warehouse/${encodeURIComponent(warehouseId)}` : null}
      getLabel={(r) => text(r.shelfCode) + (r.shelfName ? ` (${text(r.shelfName)})` : '')}
    />
  );
}

export function MultiSkuPicker(p: MultiProps) {
  return <MultiPicker {...p} url={`/supply/material/list?pageSize=${kPickerLimit}`} getLabel={(r) => text(r.sku) + (r.productName ? ' — ' + text(r.productName) : '')} />;
}

// A type-ahead select filled from a server list, and the fixed pickers built on it.
import { Form, Select } from 'antd';
import { useEffect, useMemo, useState } from 'react';
import { apiFetch, toRows } from '../api';

export interface PickerRecord {
  id: string;
  [key: string]: unknown;
}

export interface RemotePickerProps<T extends PickerRecord = PickerRecord> {
  label?: string;
  placeholder?: string;
  isRequired?: boolean;
  isDisabled?: boolean;
  size?: 'small' | 'middle' | 'large';
  value?: string | null;
  onChange?: (id: string | null, record: T | null) => void;
  fetchPath?: string;
  fetchParams?: Record<string, string | number | boolean | null | undefined>;
  fetchEnabled?: boolean;
  getLabel: (r: T) => string;
  getDescription?: (r: T) => string | null | undefined;
  customFilter?: (r: T, typed: string) => boolean;
  /** At most this many records are offered. */
  limit?: number;
  /** The record field the value names (default "id"); e.g. a brand stored by its name. */
  valueField?: string;
  /**
   * Where the record of a stored value is read when the list does not hold it (a record beyond the
   * list's first page, or a disabled picker that loads no list). Default: the list path plus "/id";
   * null when there is no such path.
   */
  recordPath?: ((value: string) => string) | null;
}

/** The path with the parameters appended after "?" or, when it already has a query, "&". */
export function pickerUrl(path: string, params?: RemotePickerProps['fetchParams']): string {
  const q = new URLSearchParams();
  for (const [k, v] of Object.entries(params ?? {})) if (v != null) q.set(k, String(v));
  const s = q.toString();
  if (!s) return path;
  return path + (path.includes('?') ? '&' : '?') + s;
}

/** Lower case without accents, so "Café" is found by "cafe". */
export function foldText(s: string): string {
  return s.normalize('NFD').replace(/[\u0300-\u036f]/g, '').toLowerCase();
}

interface LoadState<T> {
  url: string;
  rows: T[];
  loading: boolean;
  error: string | null;
}

export function useRemoteOptions<T extends PickerRecord>(url: string | null, limit?: number): LoadState<T> {
  const [state, setState] = useState<LoadState<T>>({ url: '', rows: [], loading: false, error: null });
  useEffect(() => {
    if (!url) {
      setState({ url: '', rows: [], loading: false, error: null });
      return;
    }
    let current = true;
    setState((s) => ({ ...s, url, loading: true, error: null }));
    apiFetch(url)
      .then(async (res) => {
        if (!res.ok) throw new Error(`Load failed: ${res.status}`);
        const rows = toRows<T>(await res.json()).filter((r) => r && typeof r === 'object');
        // A reply for an older path is dropped.
        if (current) setState({ url, rows: limit ? rows.slice(0, limit) : rows, loading: false, error: null });
      })
      .catch((e: unknown) => {
        if (current) setState({ url, rows: [], loading: false, error: e instanceof Error ? e.message : String(e) });
      });
    return () => {
      current = false;
    };
  }, [url, limit]);
  return state;
}

/** The path of one record of a resource whose list is read from `listPath` (query dropped). */
export function defaultRecordPath(listPath: string | undefined): ((value: string) => string) | null {
  if (!listPath) return null;
  const base = listPath.split('?')[0].replace(/\/(list)?$/, '');
  return (value) => `${base}/${encodeURIComponent(value)}`;
}

interface StoredRecord<T> {
  value: string;
  record: T | null;
  done: boolean;
}

/**
 * The record of the stored value when the list does not hold it, so the picker names the stored
 * choice as it opens instead of showing a bare id.
 */
function useStoredRecord<T extends PickerRecord>(value: string | null, recordUrl: string | null): StoredRecord<T> | null {
  const [state, setState] = useState<StoredRecord<T> | null>(null);
  useEffect(() => {
    if (!value || !recordUrl) return;
    let current = true;
    setState({ value, record: null, done: false });
    apiFetch(recordUrl)
      .then(async (res) => (res.ok ? ((await res.json()) as T) : null))
      .catch(() => null)
      .then((record) => {
        if (current) setState({ value, record: record && typeof record === 'object' ? record : null, done: true });
      });
    return () => {
      current = false;
    };
  }, [value, recordUrl]);
  return state && state.value === value ? state : null;
}

export function RemotePicker<T extends PickerRecord = PickerRecord>(props: RemotePickerProps<T>) {
  const { label, placeholder, isRequired, isDisabled, size = 'middle', value, onChange, fetchPath, fetchParams, fetchEnabled = true, getLabel, getDescription, customFilter, limit, valueField = 'id' } = props;
  const paramsKey = JSON.stringify(fetchParams ?? {});
  const url = useMemo(
    () => (fetchEnabled && !isDisabled && fetchPath ? pickerUrl(fetchPath, fetchParams) : null),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [fetchEnabled, isDisabled, fetchPath, paramsKey],
  );
  const remote = useRemoteOptions<T>(url, limit);
  const { rows, loading, error } = remote;
  const settled = !url || (remote.url === url && !loading);
  const keyOf = (r: T) => (r[valueField] == null ? '' : String(r[valueField]));
  const byId = useMemo(() => new Map(rows.map((r) => [r[valueField] == null ? '' : String(r[valueField]), r])), [rows, valueField]);
  const stored = value == null || value === '' ? null : String(value);
  const listed = stored != null && byId.has(stored);
  // Looked up once the list has answered without it (or when no list is loaded at all).
  const pathOfRecord = valueField !== 'id' ? null : props.recordPath !== undefined ? props.recordPath : defaultRecordPath(fetchPath);
  const recordUrl = stored != null && !listed && settled && pathOfRecord ? pathOfRecord(stored) : null;
  const lookup = useStoredRecord<T>(stored, recordUrl);
  const options = rows.map((r) => {
    const desc = getDescription?.(r);
    return {
      value: keyOf(r),
      label: getLabel(r),
      desc: desc || null,
    };
  });
  if (stored != null && !listed) {
    // The stored choice stays shown by name even when the list does not offer it.
    const rec = lookup?.record ?? null;
    options.unshift({ value: stored, label: rec ? getLabel(rec) : valueField !== 'id' || lookup?.done || !pathOfRecord ? stored : '…', desc: null });
  }

  return (
    <Form.Item
      label={label}
      required={isRequired}
      validateStatus={error ? 'error' : undefined}
      help={error ?? undefined}
      style={{ marginBottom: label ? undefined : 0 }}
    >
      <Select
        showSearch={{
          filterOption: (input, option) => {
            const rec = option ? byId.get(String(option.value)) : undefined;
            if (!rec) return foldText(String(option?.label ?? '')).includes(foldText(input));
            if (customFilter) return customFilter(rec, input);
            return foldText(getLabel(rec)).includes(foldText(input));
          },
        }}
        allowClear
        size={size}
        disabled={isDisabled}
        loading={loading}
        status={error ? 'error' : undefined}
        placeholder={placeholder}
        aria-label={label ?? placeholder}
        value={value ?? undefined}
        options={options}
        optionRender={(o) => (
          <div>
            <div>{o.label}</div>
            {o.data.desc ? <div style={{ fontSize: 12, color: 'var(--frame-muted, #5E6C79)' }}>{o.data.desc}</div> : null}
          </div>
        )}
        onChange={(id: string | undefined) => {
          const rec = id != null ? byId.get(id) ?? null : null;
          onChange?.(id ?? null, rec);
        }}
        style={{ width: '100%' }}
      />
    </Form.Item>
  );
}

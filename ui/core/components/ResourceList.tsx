// A complete list-and-create screen for a simple resource, built from a configuration.
import { SettingOutlined } from '@ant-design/icons';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { Alert, App as AntApp, Button, Checkbox, Col, DatePicker, Dropdown, Input, InputNumber, Modal, Pagination, Row, Select, Space, Spin, Tooltip } from 'antd';
import { CellText, DataTable } from './DataTable';
import dayjs from 'dayjs';
import { useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { fieldMax } from '../fieldLimits';
import { errorMessage } from '../hooks/useAction';
import { useCan, type PermissionAction } from '../permissions';
import { CanButton } from './CanButton';
import { useFormKeys } from '../hooks/useFormKeys';
import {
  builtInText,
  createValues,
  firstMissing,
  initialCreateValues,
  readHiddenColumns,
  viewOf,
  writeHiddenColumns,
  type CreateField,
  type SortDir,
} from './resourceListModel';

export interface ResourceRow {
  id: string;
  [key: string]: unknown;
}

export interface EditableSpec<R> {
  kind: 'text' | 'number' | 'date';
  getValue?: (row: R) => unknown;
  isDisabled?: (row: R) => boolean;
  onSave: (row: R, text: string) => Promise<unknown>;
  /** Business action of the edit; a colleague without its scope sees the value read-only. */
  action?: PermissionAction;
}

export interface ResourceColumn<R> {
  key: string;
  label: ReactNode;
  width?: number | string;
  sortable?: boolean;
  render?: (row: R) => ReactNode;
  editable?: EditableSpec<R>;
}

export interface ResourceListConfig<R extends ResourceRow> {
  title: string;
  queryKey: readonly unknown[];
  list: (filters: Record<string, string> | undefined) => Promise<R[]>;
  columns: ResourceColumn<R>[];
  searchKeys?: string[];
  filters?: { key: string; label: string; options: { value: string; label: string }[] }[];
  sortable?: boolean;
  pagination?: { pageSize: number };
  selectionMode?: 'none' | 'multiple';
  bulkActions?: { key: string; label: ReactNode; color?: 'primary' | 'danger' | 'default'; icon?: ReactNode; action?: PermissionAction; onAction: (rows: R[]) => Promise<unknown> }[];
  rowActions?: (row: R, handle: { reload: () => void }) => ReactNode;
  toolbar?: ReactNode;
  columnPrefs?: boolean;
  /** `action`: the business action of creating; the button is hidden without its scope. */
  createForm?: { create: (values: Record<string, unknown>) => Promise<unknown>; buttonLabel?: string; fields: CreateField[]; action?: PermissionAction };
  emptyContent?: ReactNode;
}

function useRlText() {
  const { t, i18n } = useTranslation();
  return (key: string, vars: Record<string, unknown> = {}) =>
    t(`resourceList.${key}`, { ns: 'common', defaultValue: builtInText(key, i18n.language), ...vars });
}

function EditableCell<R extends ResourceRow>({ row, col, onSaved }: { row: R; col: ResourceColumn<R>; onSaved: () => void }) {
  const text = useRlText();
  const { message } = AntApp.useApp();
  const spec = col.editable!;
  const current = spec.getValue ? spec.getValue(row) : row[col.key];
  const currentText = current == null ? '' : String(current);
  const [editing, setEditing] = useState(false);
  const [value, setValue] = useState(currentText);
  const [saving, setSaving] = useState(false);
  const savingRef = useRef(false);

  const commit = async () => {
    if (savingRef.current) return;
    if (value === currentText) {
      setEditing(false);
      return;
    }
    savingRef.current = true;
    setSaving(true);
    try {
      await spec.onSave(row, value);
      setEditing(false);
      onSaved();
    } catch (e) {
      void message.error(text('saveFailed', { error: errorMessage(e) }));
    } finally {
      savingRef.current = false;
      setSaving(false);
    }
  };

  if (!editing) {
    return (
      <Tooltip title={text('clickEdit')}>
        <span
          role="button"
          tabIndex={0}
          className="cx-rl-editable"
          style={{ cursor: 'pointer', borderBottom: '1px dashed var(--frame-border, #DBE0E4)' }}
          onClick={() => {
            setValue(currentText);
            setEditing(true);
          }}
        >
          {col.render ? col.render(row) : currentText || '-'}
        </span>
      </Tooltip>
    );
  }
  return (
    <input
      autoFocus
      type={spec.kind === 'number' ? 'number' : spec.kind === 'date' ? 'date' : 'text'}
      className="ant-input ant-input-sm"
      style={{ maxWidth: '10rem' }}
      value={value}
      disabled={saving}
      aria-label={typeof col.label === 'string' ? col.label : col.key}
      onChange={(e) => setValue(e.target.value)}
      onBlur={() => void commit()}
      onKeyDown={(e) => {
        if (e.key === 'Enter') void commit();
        if (e.key === 'Escape') {
          setValue(currentText);
          setEditing(false);
        }
      }}
    />
  );
}

function CreateDialog({ title, fields, create, onClose, onCreated }: { title: string; fields: CreateField[]; create: (v: Record<string, unknown>) => Promise<unknown>; onClose: () => void; onCreated: () => void }) {
  const text = useRlText();
  const { message } = AntApp.useApp();
  const [values, setValues] = useState(() => initialCreateValues(fields));
  const [busy, setBusy] = useState(false);
  const set = (k: string, v: unknown) => setValues((s) => ({ ...s, [k]: v }));
  const labelOf = (f: CreateField) => (f.required ? `${f.label} *` : f.label);

  const submit = async () => {
    const missing = firstMissing(fields, values);
    if (missing) {
      void message.error(text('required', { field: missing.label }));
      return;
    }
    const key = 'corvex-rl-create';
    setBusy(true);
    void message.open({ key, type: 'loading', content: text('creating'), duration: 0 });
    try {
      await create(createValues(fields, values));
      void message.open({ key, type: 'success', content: text('created') });
      onCreated();
    } catch (e) {
      void message.open({ key, type: 'error', content: text('failed', { error: errorMessage(e) }) });
    } finally {
      setBusy(false);
    }
  };

  const input = (f: CreateField) => {
    const v = values[f.key];
    switch (f.kind) {
      case 'number':
        return <InputNumber aria-label={f.label} style={{ width: '100%' }} placeholder={f.placeholder} value={v === '' || v == null ? null : Number(v)} onChange={(x) => set(f.key, x == null ? '' : x)} />;
      case 'date':
        return <DatePicker aria-label={f.label} style={{ width: '100%' }} placeholder={f.placeholder} value={v ? dayjs(String(v)) : null} onChange={(d) => set(f.key, d ? d.format('YYYY-MM-DD') : '')} />;
      case 'select':
        return (
          <Select
            aria-label={f.label}
            style={{ width: '100%' }}
            placeholder={f.placeholder}
            showSearch={f.searchable ? { optionFilterProp: 'label' } : false}
            allowClear
            value={v === '' || v == null ? undefined : String(v)}
            options={f.options ?? []}
            onChange={(x: string | undefined) => set(f.key, x ?? '')}
          />
        );
      case 'checkbox':
        return (
          <Checkbox checked={v === true} onChange={(e) => set(f.key, e.target.checked)}>
            {labelOf(f)}
          </Checkbox>
        );
      case 'textarea':
        return <Input.TextArea aria-label={f.label} maxLength={fieldMax(f.key)} rows={3} placeholder={labelOf(f)} value={String(v ?? '')} onChange={(e) => set(f.key, e.target.value)} />;
      default:
        return <Input aria-label={f.label} maxLength={fieldMax(f.key)} placeholder={f.placeholder} value={String(v ?? '')} onChange={(e) => set(f.key, e.target.value)} />;
    }
  };

  const keys = useFormKeys(() => {
    if (!busy) void submit();
  });

  return (
    <Modal
      open
      width={760}
      title={text('newTitle', { title })}
      onCancel={onClose}
      afterOpenChange={(open) => open && keys.focusFirst()}
      footer={[
        <Button key="cancel" onClick={onClose}>
          {text('cancel')}
        </Button>,
        <Button key="create" type="primary" loading={busy} onClick={() => void submit()}>
          {text('create')}
        </Button>,
      ]}
    >
      <div ref={keys.ref} onKeyDown={keys.onKeyDown}>
      <Row gutter={[16, 12]}>
        {fields.map((f) => (
          <Col key={f.key} span={f.full ? 24 : 12}>
            {f.kind !== 'checkbox' && f.kind !== 'textarea' ? <div style={{ marginBottom: 4, fontSize: 13 }}>{labelOf(f)}</div> : null}
            {input(f)}
          </Col>
        ))}
      </Row>
      </div>
    </Modal>
  );
}

export function ResourceList<R extends ResourceRow>(cfg: ResourceListConfig<R>) {
  const text = useRlText();
  const can = useCan();
  const { message } = AntApp.useApp();
  const queryClient = useQueryClient();
  const listKey = String(cfg.queryKey[0] ?? '');
  const [filterValues, setFilterValues] = useState<Record<string, string>>({});
  const [search, setSearch] = useState('');
  const [page, setPage] = useState(1);
  const [sort, setSort] = useState<{ key: string | null; dir: SortDir | null }>({ key: null, dir: null });
  const [selected, setSelected] = useState<string[]>([]);
  const [hidden, setHidden] = useState<string[]>(() => (cfg.columnPrefs ? readHiddenColumns(listKey) : []));
  const [colMenuOpen, setColMenuOpen] = useState(false);
  const [creating, setCreating] = useState(false);

  const activeFilters = useMemo(() => {
    const entries = Object.entries(filterValues).filter(([, v]) => v !== '' && v != null);
    return entries.length > 0 ? Object.fromEntries(entries) : undefined;
  }, [filterValues]);

  const query = useQuery({
    queryKey: [...cfg.queryKey, activeFilters ?? {}],
    queryFn: () => cfg.list(activeFilters),
  });
  const reload = () => void queryClient.invalidateQueries({ queryKey: [...cfg.queryKey] });
  const allRows = useMemo(() => (Array.isArray(query.data) ? query.data : []), [query.data]);

  const view = viewOf(allRows, {
    search,
    searchKeys: cfg.searchKeys,
    sortKey: cfg.sortable ? sort.key : null,
    sortDir: cfg.sortable ? sort.dir : null,
    page,
    pageSize: cfg.pagination?.pageSize,
  });

  useEffect(() => {
    // The page follows the clamp, so the switcher and later moves start from the page shown.
    if (view.page !== page) setPage(view.page);
  }, [view.page, page]);

  useEffect(() => {
    // Rows that left the list leave the selection too.
    setSelected((s) => s.filter((id) => allRows.some((r) => r.id === id)));
  }, [allRows]);

  const selectedRows = allRows.filter((r) => selected.includes(r.id));
  const visibleColumns = cfg.columns.filter((c) => !hidden.includes(c.key));

  const toggleColumn = (key: string, show: boolean) => {
    const next = show ? hidden.filter((k) => k !== key) : [...hidden, key];
    setHidden(next);
    writeHiddenColumns(listKey, next);
  };

  const runBulk = async (action: NonNullable<ResourceListConfig<R>['bulkActions']>[number]) => {
    try {
      await action.onAction(selectedRows);
      setSelected([]);
      reload();
    } catch (e) {
      void message.error(text('actionFailed', { error: errorMessage(e) }));
    }
  };

  if (query.isError) {
    return (
      <div>
        <h2 style={{ marginTop: 0 }}>{cfg.title}</h2>
        <Alert type="error" showIcon message={text('loadFailed', { error: errorMessage(query.error) })} />
      </div>
    );
  }

  const columns = [
    ...visibleColumns.map((c) => ({
      key: c.key,
      dataIndex: c.key,
      title: c.label,
      width: c.width,
      sorter: cfg.sortable && c.sortable !== false ? true : undefined,
      sortOrder: cfg.sortable && sort.key === c.key && sort.dir ? (sort.dir === 'asc' ? ('ascend' as const) : ('descend' as const)) : null,
      render: (_: unknown, row: R) =>
        c.editable && (!c.editable.action || can(c.editable.action)) && !(c.editable.isDisabled?.(row) ?? false) ? (
          <EditableCell row={row} col={c} onSaved={reload} />
        ) : c.render ? (
          c.render(row)
        ) : (
          <CellText text={row[c.key]} />
        ),
    })),
    ...(cfg.rowActions ? [{ key: '__actions', title: text('actions'), pinRight: true, render: (_: unknown, row: R) => cfg.rowActions!(row, { reload }) }] : []),
  ];

  return (
    <div className="cx-resource-list">
      <div style={{ display: 'flex', alignItems: 'center', justifyContent: 'space-between', gap: 12, flexWrap: 'wrap', marginBottom: 12 }}>
        <h2 style={{ margin: 0 }}>{cfg.title}</h2>
        <Space wrap>
          {cfg.searchKeys ? (
            <Input.Search
              allowClear
              style={{ width: '14rem' }}
              placeholder={text('search')}
              aria-label={text('search')}
              value={search}
              onChange={(e) => {
                setSearch(e.target.value);
                setPage(1);
              }}
            />
          ) : null}
          {(cfg.filters ?? []).map((f) => (
            <Select
              key={f.key}
              style={{ minWidth: 140 }}
              aria-label={f.label}
              placeholder={f.label}
              value={filterValues[f.key] || undefined}
              options={[{ value: '', label: text('all') }, ...f.options]}
              onChange={(v: string) => {
                setFilterValues((s) => ({ ...s, [f.key]: v }));
                setPage(1);
              }}
            />
          ))}
          {cfg.toolbar}
          {cfg.columnPrefs ? (
            <Dropdown
              open={colMenuOpen}
              onOpenChange={(open, info) => {
                if (info.source === 'trigger' || !open) setColMenuOpen(open);
              }}
              trigger={['click']}
              menu={{
                'aria-label': text('columnSettings'),
                items: [
                  { key: '__title', type: 'group', label: text('columnSettings') },
                  ...cfg.columns.map((c) => ({
                    key: c.key,
                    label: (
                      <Checkbox checked={!hidden.includes(c.key)} onChange={(e) => toggleColumn(c.key, e.target.checked)} onClick={(e) => e.stopPropagation()}>
                        {c.label}
                      </Checkbox>
                    ),
                  })),
                ],
                onClick: ({ key }) => toggleColumn(key, hidden.includes(key)),
              }}
            >
              <Button icon={<SettingOutlined />}>{text('columns')}</Button>
            </Dropdown>
          ) : null}
          {cfg.createForm ? (
            cfg.createForm.action ? (
              <CanButton action={cfg.createForm.action} whenDenied="hide" type="primary" onClick={() => setCreating(true)}>
                {cfg.createForm.buttonLabel ?? text('new')}
              </CanButton>
            ) : (
              <Button type="primary" onClick={() => setCreating(true)}>
                {cfg.createForm.buttonLabel ?? text('new')}
              </Button>
            )
          ) : null}
        </Space>
      </div>
      {cfg.selectionMode === 'multiple' && selected.length > 0 && cfg.bulkActions && cfg.bulkActions.length > 0 ? (
        <div role="region" aria-label="bulk" style={{ display: 'flex', alignItems: 'center', gap: 8, marginBottom: 8, padding: '6px 12px', background: 'var(--product-tint, #ECF3EF)', borderRadius: 8 }}>
          <span>{text('selected', { count: selected.length })}</span>
          {cfg.bulkActions.map((a) => (
            a.action ? (
              <CanButton key={a.key} action={a.action} size="small" type={a.color === 'default' ? 'default' : 'primary'} danger={a.color === 'danger'} icon={a.icon} onClick={() => void runBulk(a)}>
                {a.label}
              </CanButton>
            ) : (
              <Button key={a.key} size="small" type={a.color === 'default' ? 'default' : 'primary'} danger={a.color === 'danger'} icon={a.icon} onClick={() => void runBulk(a)}>
                {a.label}
              </Button>
            )
          ))}
          <Button size="small" type="link" onClick={() => setSelected([])}>
            {text('clearSelection')}
          </Button>
        </div>
      ) : null}
      {query.isPending ? (
        <div style={{ padding: 48, textAlign: 'center' }}>
          <Spin />
        </div>
      ) : (
        <>
          <DataTable<R>
            aria-label={cfg.title}
            rowKey="id"
            size="middle"
            columns={columns}
            dataSource={view.rows}
            pagination={false}
            locale={{ emptyText: cfg.emptyContent ?? text('empty') }}
            rowSelection={
              cfg.selectionMode === 'multiple'
                ? {
                    selectedRowKeys: selected,
                    onSelect: (row, checked) => setSelected((s) => (checked ? [...s, row.id] : s.filter((id) => id !== row.id))),
                    // The header box selects the rows shown, as a person reads it.
                    onSelectAll: (checked) => setSelected(checked ? view.rows.map((r) => r.id) : []),
                  }
                : undefined
            }
            onChange={(_p, _f, sorter) => {
              const s = Array.isArray(sorter) ? sorter[0] : sorter;
              const dir = s?.order === 'ascend' ? 'asc' : s?.order === 'descend' ? 'desc' : null;
              setSort({ key: dir ? String(s.columnKey) : null, dir });
            }}
          />
          {view.pageCount > 1 ? (
            <div style={{ display: 'flex', justifyContent: 'flex-end', marginTop: 12 }}>
              <Pagination current={view.page} total={view.matched} pageSize={cfg.pagination!.pageSize} showSizeChanger={false} onChange={setPage} />
            </div>
          ) : null}
        </>
      )}
      {creating && cfg.createForm ? (
        <CreateDialog
          title={cfg.title}
          fields={cfg.createForm.fields}
          create={cfg.createForm.create}
          onClose={() => setCreating(false)}
          onCreated={() => {
            setCreating(false);
            reload();
          }}
        />
      ) : null}
    </div>
  );
}

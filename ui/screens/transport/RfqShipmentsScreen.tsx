// "/shipv2/quotes": the shipments to be quoted (boxes and SKU lines). Shipments waiting for a quote
// are chosen here and grouped into a batch, which then opens on the batches screen.
import { DeleteOutlined, EditOutlined, MinusCircleOutlined, PlusOutlined, SearchOutlined } from '@ant-design/icons';
import { App as AntApp, Button, Checkbox, Col, Divider, Form, Input, Row, Select, Space, Typography } from 'antd';
import type { ColumnsType } from 'antd/es/table';
import { useEffect, useMemo, useState } from 'react';
import { useNavigate } from 'react-router';
import { CanButton } from '../../core/components/CanButton';
import { DataTable } from '../../core/components/DataTable';
import { confirmDialog } from '../../core/components/dialogs';
import { FormDialog } from '../../core/components/FormDialog';
import { PageHeader } from '../../core/components/PageHeader';
import { StatusChip } from '../../core/components/StatusChip';
import { useAction } from '../../core/hooks/useAction';
import { LoadErrorBanner, usePagedList } from '../../core/hooks/usePagedList';
import { compactFilters } from '../../core/hooks/formToBody';
import { rfqApi } from './rfqApi';
import {
  InputRefusal,
  failureText,
  kEmptyBox,
  kEmptyItem,
  kRfqNs,
  kShipmentStatuses,
  selectable,
  shipmentBody,
  shipmentRowsOf,
  type BoxRow,
  type ItemRow,
  type RfqShipment,
  type ShipmentValues,
} from './rfqModel';
import { useRfqTexts } from './rfqTexts';

interface Filters {
  search?: string;
  status?: number;
}

const kPageSize = 100;

export function RfqShipmentsScreen() {
  const { tr, tc, tt, refusal } = useRfqTexts();
  const { message } = AntApp.useApp();
  const navigate = useNavigate();
  const { run, busy } = useAction();
  const list = usePagedList<RfqShipment, Filters>({
    load: ({ page, pageSize, filters }) => rfqApi.listShipments({ page, pageSize, ...compactFilters(filters as Record<string, unknown>) }),
    pageSize: kPageSize,
  });
  const [search, setSearch] = useState('');
  const [selected, setSelected] = useState<string[]>([]);
  const [editing, setEditing] = useState<{ record: RfqShipment | null } | null>(null);

  // Every reload starts with nothing chosen (also when the rows come back the same).
  useEffect(() => setSelected([]), [list.rows]);
  const reload = () => {
    setSelected([]);
    list.reload();
  };
  const setFilter = <K extends keyof Filters>(key: K, value: Filters[K]) => {
    setSelected([]);
    list.setFilter(key, value);
  };

  const choosable = list.rows.filter(selectable).map((s) => s.id);
  const allChosen = choosable.length > 0 && choosable.every((id) => selected.includes(id));

  const toggle = (id: string, on: boolean) => setSelected((cur) => (on ? [...cur.filter((x) => x !== id), id] : cur.filter((x) => x !== id)));

  const createBatch = () =>
    run(() => rfqApi.createBatch(selected), {
      kind: 'create',
      failure: tr('rfqShipment.createBatchFailed', '创建失败'),
      onSuccess: (batch) => {
        reload();
        const id = batch && typeof batch === 'object' ? String((batch as { id?: unknown }).id ?? '') : '';
        void navigate('/shipv2/orders', { state: id ? { openBatch: id } : undefined });
      },
    });

  const removeSelected = async () => {
    const ok = await confirmDialog({
      kind: 'danger',
      title: tr('rfqShipment.confirmDeleteTitle', '批量删除询价单?'),
      message: tr('rfqShipment.confirmDelete', '确认删除选中货件?'),
      confirmText: tc('actions.delete', '删除'),
      cancelText: tc('actions.cancel', '取消'),
    });
    if (!ok) return;
    await run(() => rfqApi.deleteShipments(selected), { kind: 'delete', failure: tr('rfqShipment.deleteFailed', '删除失败'), onSuccess: reload });
  };

  const openEdit = async (s: RfqShipment) => {
    const r = await run(() => rfqApi.getShipment(s.id) as Promise<RfqShipment>, { success: false, failure: tr('rfqCommon.loadFailedPrefix', '加载失败') });
    if (r.ok) setEditing({ record: r.value });
  };

  const save = (values: Record<string, unknown>) => {
    let body: Record<string, unknown>;
    try {
      body = shipmentBody(values as ShipmentValues, (values.boxes as BoxRow[]) ?? [], (values.items as ItemRow[]) ?? []);
    } catch (e) {
      if (e instanceof InputRefusal) {
        void message.error(refusal(e));
        return;
      }
      throw e;
    }
    const rec = editing?.record ?? null;
    const call = () => (rec ? rfqApi.updateShipment(rec.id, body) : rfqApi.createShipment(body));
    void (async () => {
      try {
        await call();
      } catch (e) {
        void message.error(`${tr('rfqShipment.saveFailed', '保存失败')}: ${failureText(e, true)}`);
        return;
      }
      void message.success(rec ? tc('messages.updateSuccess', '更新成功') : tc('messages.createSuccess', '创建成功'));
      setEditing(null);
      reload();
    })();
  };

  const columns = useMemo<ColumnsType<RfqShipment>>(
    () => [
      {
        key: 'pick',
        width: 48,
        title: (
          <Checkbox
            aria-label={tr('rfqShipment.checkAll', '全选待询价货件')}
            checked={allChosen}
            indeterminate={!allChosen && selected.length > 0}
            disabled={choosable.length === 0}
            onChange={(e) => setSelected(e.target.checked ? choosable : [])}
          />
        ),
        render: (_, s) => (
          <Checkbox
            aria-label={s.shipmentNo ?? s.id}
            disabled={!selectable(s)}
            checked={selected.includes(s.id)}
            onChange={(e) => toggle(s.id, e.target.checked)}
          />
        ),
      },
      { title: tr('rfqShipment.col.shipmentNo', '货件编号'), dataIndex: 'shipmentNo', render: (v?: string) => v || '-' },
      { title: tr('rfqShipment.col.name', '名称'), dataIndex: 'name', ellipsis: true, render: (v?: string) => v || '-' },
      { title: tr('rfqShipment.col.destination', '目的地'), dataIndex: 'destination', render: (v?: string) => v || '-' },
      { title: tr('rfqShipment.col.weight', '重量(kg)'), dataIndex: 'weight', render: (v?: number | null) => (v == null ? '-' : String(v)) },
      { title: tr('rfqShipment.col.boxNum', '箱数'), dataIndex: 'boxNum', render: (v?: number) => String(v ?? 0) },
      { title: tr('rfqShipment.col.skuNum', 'SKU 件数'), dataIndex: 'skuNum', render: (v?: number) => String(v ?? 0) },
      { title: tr('rfqShipment.col.status', '状态'), dataIndex: 'status', render: (v?: number) => <StatusChip value={String(v ?? 0)} table={kShipmentStatuses} ns={kRfqNs} /> },
      {
        title: tc('columns.actions', '操作'),
        key: 'actions',
        render: (_, s) => (
          <CanButton
            action="ship.edit"
            size="small"
            type="text"
            icon={<EditOutlined />}
            aria-label={tc('actions.edit', '编辑')}
            disabled={Number(s.status) === 2}
            onClick={() => void openEdit(s)}
          />
        ),
      },
    ],
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [tr, tc, selected, allChosen, list.rows],
  );

  return (
    <div>
      <PageHeader
        title={tr('rfqShipment.title', '询价货件')}
        actions={
          <CanButton action="ship.edit" whenDenied="hide" type="primary" icon={<PlusOutlined />} onClick={() => setEditing({ record: null })}>
            {tr('rfqShipment.create', '新建询价货件')}
          </CanButton>
        }
      />
      <Space wrap style={{ marginBottom: 12 }}>
        <Input
          allowClear
          style={{ width: 260 }}
          placeholder={tr('rfqShipment.searchPlaceholder', '搜索货件编号 / 名称')}
          aria-label={tr('rfqShipment.searchPlaceholder', '搜索货件编号 / 名称')}
          value={search}
          onChange={(e) => setSearch(e.target.value)}
          onPressEnter={() => setFilter('search', search.trim() || undefined)}
        />
        <Select
          allowClear
          style={{ width: 160 }}
          placeholder={tr('rfqShipment.col.status', '状态')}
          aria-label={tr('rfqShipment.col.status', '状态')}
          value={list.filters.status}
          onChange={(v?: number) => setFilter('status', v)}
          options={Object.entries(kShipmentStatuses).map(([value, d]) => ({ value: Number(value), label: tt({ key: d.labelKey!, def: d.label }) }))}
        />
        <Button icon={<SearchOutlined />} onClick={() => setFilter('search', search.trim() || undefined)}>
          {tr('rfqCommon.search', '搜索')}
        </Button>
        {selected.length > 0 ? (
          <>
            <CanButton action="ship.edit" type="primary" onClick={() => void createBatch()} loading={busy}>
              {tr('rfqShipment.createBatch', '创建询价批次')} ({selected.length})
            </CanButton>
            <CanButton action="ship.edit" danger icon={<DeleteOutlined />} onClick={() => void removeSelected()}>
              {tr('rfqShipment.delete', '删除')} ({selected.length})
            </CanButton>
          </>
        ) : null}
      </Space>
      <Typography.Paragraph type="secondary">{tr('rfqShipment.hint', '勾选货件后可批量创建询价批次')}</Typography.Paragraph>
      <LoadErrorBanner error={list.error ? tr('rfqCommon.loadFailed', 'load failed: {{status}}', { status: list.error }) : null} />
      <DataTable<RfqShipment> rowKey="id" size="middle" columns={columns} dataSource={list.rows} loading={list.loading} pagination={false} />
      {list.pageCount > 1 ? (
        <Space style={{ marginTop: 12 }}>
          <Button size="small" disabled={list.page <= 1} onClick={() => list.setPage(list.page - 1)}>
            {tr('rfqCommon.prev', '上一页')}
          </Button>
          <span>
            {list.page} / {list.pageCount}
          </span>
          <Button size="small" disabled={list.page >= list.pageCount} onClick={() => list.setPage(list.page + 1)}>
            {tr('rfqCommon.next', '下一页')}
          </Button>
        </Space>
      ) : null}
      {editing ? <ShipmentDialog record={editing.record} onCancel={() => setEditing(null)} onSave={save} /> : null}
    </div>
  );
}

function ShipmentDialog({ record, onCancel, onSave }: { record: RfqShipment | null; onCancel: () => void; onSave: (v: Record<string, unknown>) => void }) {
  const { tr, tc } = useRfqTexts();
  const rows = shipmentRowsOf(record);
  const boxCols: [keyof BoxRow, string, string][] = [
    ['boxNo', 'rfqShipment.box.boxNo', '箱号'],
    ['length', 'rfqShipment.box.length', '长(cm)'],
    ['width', 'rfqShipment.box.width', '宽(cm)'],
    ['height', 'rfqShipment.box.height', '高(cm)'],
    ['weight', 'rfqShipment.box.weight', '重量(kg)'],
    ['qty', 'rfqShipment.box.qty', '数量'],
  ];
  const itemCols: [keyof ItemRow, string, string][] = [
    ['sku', 'rfqShipment.item.sku', 'SKU'],
    ['name', 'rfqShipment.item.name', '品名'],
    ['quantity', 'rfqShipment.item.quantity', '数量'],
  ];
  return (
    <FormDialog
      title={record ? tr('rfqShipment.editTitle', '编辑询价货件') : tr('rfqShipment.create', '新建询价货件')}
      okText={tr('rfqCommon.save', '保存')}
      cancelText={tc('actions.cancel', '取消')}
      width={860}
      initialValues={{ ...rows.values, boxes: rows.boxes, items: rows.items }}
      onSubmit={onSave}
      onCancel={onCancel}
    >
      <Row gutter={12}>
        <Col span={8}>
          <Form.Item name="shipmentNo" label={tr('rfqShipment.form.shipmentNo', '货件编号')} extra={tr('rfqShipment.form.shipmentNoHint', '留空自动生成')}>
            <Input maxLength={64} />
          </Form.Item>
        </Col>
        <Col span={8}>
          <Form.Item name="name" label={tr('rfqShipment.form.name', '货件名称')}>
            <Input maxLength={200} />
          </Form.Item>
        </Col>
        <Col span={8}>
          <Form.Item name="groupName" label={tr('rfqShipment.form.groupName', '分组名')}>
            <Input maxLength={200} />
          </Form.Item>
        </Col>
        <Col span={8}>
          <Form.Item name="destination" label={tr('rfqShipment.form.destination', '目的地')}>
            <Input maxLength={200} />
          </Form.Item>
        </Col>
        <Col span={8}>
          <Form.Item name="country" label={tr('rfqShipment.form.country', '国家')}>
            <Input maxLength={64} />
          </Form.Item>
        </Col>
        <Col span={8}>
          <Form.Item name="isFar" valuePropName="checked" label=" ">
            <Checkbox>{tr('rfqShipment.form.isFar', '偏远地址')}</Checkbox>
          </Form.Item>
        </Col>
        <Col span={8}>
          <Form.Item name="weight" label={tr('rfqShipment.form.weight', '实重(kg)')}>
            <Input inputMode="decimal" />
          </Form.Item>
        </Col>
        <Col span={8}>
          <Form.Item name="volume" label={tr('rfqShipment.form.volume', '体积(m³)')}>
            <Input inputMode="decimal" />
          </Form.Item>
        </Col>
        <Col span={8}>
          <Form.Item name="remark" label={tr('rfqShipment.form.remark', '备注')}>
            <Input maxLength={2000} />
          </Form.Item>
        </Col>
      </Row>
      <Divider titlePlacement="start">{tr('rfqShipment.boxes', '箱明细')}</Divider>
      <Form.List name="boxes">
        {(fields, { add, remove }) => (
          <>
            {fields.map((f, i) => (
              <Space key={f.key} align="baseline" wrap data-box-row={i}>
                {boxCols.map(([name, key, def]) => (
                  <Form.Item key={name} name={[f.name, name]} style={{ marginBottom: 8 }}>
                    <Input style={{ width: 104 }} placeholder={tr(key, def)} aria-label={`${tr(key, def)} ${i + 1}`} />
                  </Form.Item>
                ))}
                <Button type="text" icon={<MinusCircleOutlined />} aria-label={`${tr('rfqShipment.removeBox', '删除此箱')} ${i + 1}`} onClick={() => remove(f.name)} />
              </Space>
            ))}
            <Button type="dashed" onClick={() => add({ ...kEmptyBox })}>
              {tr('rfqShipment.addBox', '+ 加一箱')}
            </Button>
          </>
        )}
      </Form.List>
      <Divider titlePlacement="start">{tr('rfqShipment.items', 'SKU 明细')}</Divider>
      <Form.List name="items">
        {(fields, { add, remove }) => (
          <>
            {fields.map((f, i) => (
              <Space key={f.key} align="baseline" wrap data-item-row={i}>
                {itemCols.map(([name, key, def]) => (
                  <Form.Item key={name} name={[f.name, name]} style={{ marginBottom: 8 }}>
                    <Input style={{ width: name === 'name' ? 240 : 140 }} placeholder={tr(key, def)} aria-label={`${tr(key, def)} ${i + 1}`} />
                  </Form.Item>
                ))}
                <Button type="text" icon={<MinusCircleOutlined />} aria-label={`${tr('rfqShipment.removeItem', '删除此行')} ${i + 1}`} onClick={() => remove(f.name)} />
              </Space>
            ))}
            <Button type="dashed" onClick={() => add({ ...kEmptyItem })}>
              {tr('rfqShipment.addItem', '+ 加一行')}
            </Button>
          </>
        )}
      </Form.List>
    </FormDialog>
  );
}

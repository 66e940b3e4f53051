// "/ship/barcode-print": the FNSKU labels of a shipment form, one per unit, each with a Code 128
// symbol drawn as SVG, printed through the web view's own print dialog; the form's pick list and QR
// code from the server; and the library of label templates.
import { DeleteOutlined, EditOutlined, FilePdfOutlined, PlusOutlined, PrinterOutlined, QrcodeOutlined, ReloadOutlined } from '@ant-design/icons';
import { App as AntApp, Button, Card, Empty, Form, Input, Select, Space, Spin, Switch, Table, Tabs, Tag, Typography } from 'antd';
import type { ColumnsType } from 'antd/es/table';
import { memo, useCallback, useEffect, useId, useMemo, useRef, useState } from 'react';
import { ApiError, saveFile, toRows } from '../../core/api';
import { CanButton } from '../../core/components/CanButton';
import { confirmDialog } from '../../core/components/dialogs';
import { FormDialog } from '../../core/components/FormDialog';
import { PageHeader } from '../../core/components/PageHeader';
import { errorMessage, useAction } from '../../core/hooks/useAction';
import { code128Path, kQuietModules } from './code128';
import {
  entriesOf,
  formNoOf,
  formOptionLabel,
  kLabelsAskAbove,
  labelCount,
  labelGroups,
  pickListFileName,
  type BarcodeContent,
  type LabelEntry,
  type LabelGroup,
} from './labelSheet';
import { shipOpsApi } from './opsApi';
import { withStatus } from './opsModel';
import { useShipOpsTexts } from './opsTexts';

interface Template {
  id: string;
  templateKind?: string;
  templateName?: string;
  body?: string;
  isDefault?: boolean;
}

const kNewTemplateBody = '{{fnsku}} {{skuId}} x{{quantity}}';
const kBarHeight = 40;

// When printing, only the label sheet is laid out: everything that neither holds nor lies inside it
// is dropped, and the elements around it give up their spacing, scrolling and fixed heights so that
// the sheet starts at the top left and runs over as many pages as it needs. The rules hold only while
// the sheet is on view (a sheet in a hidden workspace tab, or behind the templates tab, leaves the
// printing of other screens alone). On screen, labels out of sight skip layout and paint until scrolled to (a sheet of
// thousands shows at once); printing lays out every one.
const kSheetOnView = '.corvex-label-sheet:not([hidden] *):not([aria-hidden="true"] *)';
const kPrintStyle = `
@media print {
  @page { margin: 0; }
  body:has(${kSheetOnView}) *:not(:has(${kSheetOnView})):not(.corvex-label-sheet):not(.corvex-label-sheet *) { display: none !important; }
  html:has(${kSheetOnView}), body:has(${kSheetOnView}), body:has(${kSheetOnView}) *:has(${kSheetOnView}) {
    margin: 0 !important; padding: 0 !important; border: 0 !important; box-shadow: none !important;
    position: static !important; overflow: visible !important; height: auto !important; min-height: 0 !important;
    max-height: none !important; width: auto !important; max-width: none !important; transform: none !important;
    background: none !important; display: block !important;
  }
  .corvex-label-sheet { width: 100% !important; margin: 0 !important; padding: 12px !important; box-sizing: border-box; }
  .corvex-label-sheet .corvex-no-print { display: none !important; }
  .corvex-label { break-inside: avoid; content-visibility: visible !important; }
}
.corvex-label-grid { display: grid; grid-template-columns: repeat(3, 1fr); gap: 12px; }
.corvex-label {
  border: 1px dashed #8c8c8c; border-radius: 6px; padding: 12px; text-align: center;
  overflow-wrap: anywhere; word-break: break-all; background: #fff; color: #000;
  content-visibility: auto; contain-intrinsic-size: auto 140px;
}
.corvex-label svg { display: block; width: 100%; height: ${kBarHeight}px; }
.corvex-label-sku { font-weight: 700; font-size: 11px; }
.corvex-label-code { font-family: ui-monospace, Menlo, Consolas, monospace; font-weight: 600; font-size: 16px; }
.corvex-label-muted { font-size: 10px; color: #595959; }
`;

const statusText = (e: unknown) => (e instanceof ApiError ? String(e.status) : errorMessage(e));

/** The bars of one entry, drawn once in the sheet's definitions and shown by each of its copies. */
function Bars({ group, href }: { group: LabelGroup; href: string }) {
  if (!group.symbol) return null;
  const w = group.symbol.modules + 2 * kQuietModules;
  return (
    <svg viewBox={`0 0 ${w} ${kBarHeight}`} preserveAspectRatio="none" shapeRendering="crispEdges" role="img" aria-label={group.code} data-barcode={group.code}>
      <use href={`#${href}`} />
    </svg>
  );
}

const Label = memo(function Label({ group, href, formNo, n }: { group: LabelGroup; href: string; formNo: string; n: number }) {
  const e = group.entry;
  return (
    <div className="corvex-label" data-testid="fnsku-label">
      <div className="corvex-label-sku">{e.skuCode || '—'}</div>
      <Bars group={group} href={href} />
      <div className="corvex-label-code">{group.code || '—'}</div>
      {e.asin ? <div className="corvex-label-muted">{e.asin}</div> : null}
      <div className="corvex-label-muted">
        {formNo} · #{n}
      </div>
    </div>
  );
});

export const LabelSheet = memo(function LabelSheet({ entries, formNo, content, countText }: { entries: LabelEntry[]; formNo: string; content: BarcodeContent; countText: string }) {
  const groups = useMemo(() => labelGroups(entries, content), [entries, content]);
  const sheetId = useId().replace(/[^a-zA-Z0-9_-]/g, '');
  const hrefOf = (k: number) => `corvex-bars-${sheetId}-${k}`;
  const cells = [];
  for (const [k, g] of groups.entries()) {
    for (let n = 1; n <= g.copies; n++) cells.push(<Label key={`${g.entry.id}#${n}`} group={g} href={hrefOf(k)} formNo={formNo} n={n} />);
  }
  return (
    <div className="corvex-label-sheet">
      {/* Each entry's bars as one path, parsed once however many copies show it. */}
      <svg width="0" height="0" style={{ position: 'absolute' }} aria-hidden="true">
        <defs>
          {groups.map((g, k) => (g.symbol ? <path key={k} id={hrefOf(k)} d={code128Path(g.symbol.widths, kBarHeight)} fill="#000" /> : null))}
        </defs>
      </svg>
      <div className="corvex-label-grid">{cells}</div>
      <div className="corvex-no-print" style={{ marginTop: 12 }}>
        {countText}
      </div>
    </div>
  );
});

export function BarcodePrintScreen() {
  const { ts, tc } = useShipOpsTexts();
  const { message } = AntApp.useApp();

  // ---- forms to choose from ----
  const [typed, setTyped] = useState('');
  const [forms, setForms] = useState<Record<string, unknown>[]>([]);
  const [formsLoading, setFormsLoading] = useState(false);
  const [formsSeq, setFormsSeq] = useState(0);
  useEffect(() => {
    let live = true;
    // The server narrows the list by the typed text (beyond the first 100 forms too).
    const timer = setTimeout(() => {
      setFormsLoading(true);
      shipOpsApi.listForms(typed).then(
        (reply) => {
          if (!live) return;
          setForms(toRows<Record<string, unknown>>(reply));
          setFormsLoading(false);
        },
        (e: unknown) => {
          if (!live) return;
          setFormsLoading(false);
          void message.error(statusText(e));
        },
      );
    }, typed ? 250 : 0);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [typed, formsSeq, message]);

  // ---- the chosen form ----
  const [formId, setFormId] = useState<string | null>(null);
  const [formNo, setFormNo] = useState('');
  const [entries, setEntries] = useState<LabelEntry[]>([]);
  const [laidOut, setLaidOut] = useState(false);
  const [detailLoading, setDetailLoading] = useState(false);
  const [content, setContent] = useState<BarcodeContent>('fnsku');
  const detailSeq = useRef(0);
  const count = labelCount(entries);

  const askLayout = useCallback(
    async (n: number) =>
      n <= kLabelsAskAbove ||
      confirmDialog({
        kind: 'warn',
        title: ts('barcodePrint.manyLabelsTitle', '标签较多'),
        message: ts('barcodePrint.manyLabels', '共 {{count}} 张标签,排版可能需要一些时间。现在排版?', { count: n }),
        confirmText: ts('barcodePrint.layout', '排版标签'),
      }),
    [ts],
  );

  const choose = async (id: string | null) => {
    const mine = ++detailSeq.current;
    setFormId(id);
    setFormNo('');
    setEntries([]);
    setLaidOut(false);
    if (!id) return;
    setDetailLoading(true);
    try {
      const detail = await shipOpsApi.formDetail(id);
      if (mine !== detailSeq.current) return;
      const list = entriesOf(detail);
      setFormNo(formNoOf(detail));
      setEntries(list);
      setDetailLoading(false);
      const n = labelCount(list);
      // A sheet of up to 2 000 labels is laid out at once, in the same render as its entries.
      if (n <= kLabelsAskAbove) return setLaidOut(true);
      const ok = await askLayout(n);
      if (mine === detailSeq.current) setLaidOut(ok);
    } catch (e) {
      if (mine !== detailSeq.current) return;
      setDetailLoading(false);
      void message.error(statusText(e));
    }
  };

  const layoutAnyway = async () => {
    if (await askLayout(count)) setLaidOut(true);
  };

  // ---- pick list and QR code ----
  const files = useAction();
  const [qr, setQr] = useState<{ url: string; formNo: string } | null>(null);
  const qrUrl = useRef<string | null>(null);
  useEffect(
    () => () => {
      if (qrUrl.current) URL.revokeObjectURL(qrUrl.current);
    },
    [],
  );
  const downloadPickList = () => {
    if (!formId) return;
    void files.run(
      async () => saveFile(await shipOpsApi.pickListPdf(formId), pickListFileName(formNo, formId), 'application/pdf'),
      { success: false, failure: ts('barcodePrint.downloadFailed', '下载失败') },
    );
  };
  const showQr = () => {
    if (!formId) return;
    void files.run(
      async () => {
        const blob = await shipOpsApi.formQrCode(formId);
        const url = URL.createObjectURL(blob);
        if (qrUrl.current) URL.revokeObjectURL(qrUrl.current);
        qrUrl.current = url;
        setQr({ url, formNo: formNo || formId });
      },
      { success: false, failure: ts('barcodePrint.loadFailed', '加载失败') },
    );
  };

  const options = useMemo(() => forms.map((f) => ({ value: String(f.id), label: formOptionLabel(f) })), [forms]);
  const countText = ts('barcodePrint.total', '共 {{count}} 张标签', { count });

  const labelsTab = (
    <div>
      <Space wrap style={{ marginBottom: 12 }} className="corvex-no-print">
        <Select
          style={{ width: 280 }}
          allowClear
          showSearch={{ filterOption: false, onSearch: setTyped }}
          loading={formsLoading}
          placeholder={ts('barcodePrint.formPlaceholder', '按单号/类型筛选')}
          aria-label={ts('barcodePrint.chooseForm', '选择发货单')}
          value={formId ?? undefined}
          options={options}
          onChange={(v?: string) => void choose(v ?? null)}
        />
        <Button icon={<ReloadOutlined />} onClick={() => setFormsSeq((n) => n + 1)}>
          {tc('actions.refresh', '刷新')}
        </Button>
        <Select
          style={{ width: 200 }}
          aria-label={ts('barcodePrint.barcodeContent', '条码内容')}
          value={content}
          onChange={(v: BarcodeContent) => setContent(v)}
          options={[
            { value: 'fnsku', label: 'FNSKU' },
            { value: 'sku', label: 'SKU' },
          ]}
          prefix={ts('barcodePrint.barcodeContent', '条码内容')}
        />
        <Button type="primary" icon={<PrinterOutlined />} disabled={entries.length === 0 || !laidOut} onClick={() => window.print()}>
          {ts('barcodePrint.print', '打印标签')}
        </Button>
        <Button icon={<FilePdfOutlined />} disabled={!formId} loading={files.busy} onClick={downloadPickList}>
          {ts('barcodePrint.pickListPdf', '拣货单 PDF')}
        </Button>
        <Button icon={<QrcodeOutlined />} disabled={!formId} onClick={showQr}>
          {ts('barcodePrint.qrCode', '配货单二维码')}
        </Button>
      </Space>
      {qr ? (
        <Card size="small" style={{ width: 230, marginBottom: 12 }} className="corvex-no-print">
          <img src={qr.url} width={192} height={192} alt={qr.formNo} />
          <div style={{ textAlign: 'center', marginTop: 8 }}>
            <Tag>{qr.formNo}</Tag>
          </div>
        </Card>
      ) : null}
      {detailLoading ? (
        <Spin />
      ) : entries.length === 0 ? (
        <Empty description={ts('barcodePrint.emptyHint', '请选择发货单后查看标签')} />
      ) : laidOut ? (
        <LabelSheet entries={entries} formNo={formNo} content={content} countText={countText} />
      ) : (
        <Space>
          <span>{countText}</span>
          <Button onClick={() => void layoutAnyway()}>{ts('barcodePrint.layout', '排版标签')}</Button>
        </Space>
      )}
    </div>
  );

  return (
    <div>
      <style>{kPrintStyle}</style>
      <PageHeader title={ts('barcodePrint.title', '打印条码标签')} />
      <Tabs
        items={[
          { key: 'labels', label: ts('barcodePrint.tabLabels', 'FNSKU 标签'), children: labelsTab },
          { key: 'templates', label: ts('barcodePrint.tabTemplates', '打印模板'), children: <TemplatesTab /> },
        ]}
      />
    </div>
  );
}

function TemplatesTab() {
  const { ts, tc } = useShipOpsTexts();
  const { message } = AntApp.useApp();
  const { run, busy } = useAction();
  const [rows, setRows] = useState<Template[]>([]);
  const [loading, setLoading] = useState(false);
  const [editing, setEditing] = useState<{ record: Template | null } | null>(null);
  const [isDefault, setIsDefault] = useState(false);

  const load = useCallback(() => {
    setLoading(true);
    shipOpsApi.listTemplates().then(
      (reply) => {
        setRows(toRows<Template>(reply));
        setLoading(false);
      },
      (e: unknown) => {
        setLoading(false);
        void message.error(statusText(e));
      },
    );
  }, [message]);
  useEffect(() => load(), [load]);

  const open = (record: Template | null) => {
    setIsDefault(!!record?.isDefault);
    setEditing({ record });
  };

  const save = (v: Record<string, unknown>) => {
    const record = editing?.record ?? null;
    const body = { templateKind: 'fnsku_label', templateName: String(v.templateName ?? '').trim(), body: String(v.body ?? ''), isDefault };
    void run(() => withStatus(record ? shipOpsApi.updateTemplate(record.id, body) : shipOpsApi.createTemplate(body)), {
      kind: 'save',
      failure: ts('barcodePrint.saveFailed', '保存失败'),
      onSuccess: () => {
        setEditing(null);
        load();
      },
    });
  };

  const remove = async (t: Template) => {
    const ok = await confirmDialog({
      kind: 'danger',
      title: ts('barcodePrint.confirmDeleteTitle', '删除模板?'),
      message: ts('barcodePrint.confirmDelete', '确认删除模板 {{name}}?', { name: t.templateName ?? t.id }),
      confirmText: tc('actions.delete', '删除'),
    });
    if (!ok) return;
    await run(() => shipOpsApi.deleteTemplate(t.id), { kind: 'delete', onSuccess: load });
  };

  const columns: ColumnsType<Template> = [
    { title: ts('barcodePrint.tplCol.name', '名称'), dataIndex: 'templateName' },
    { title: ts('barcodePrint.tplCol.kind', '类型'), dataIndex: 'templateKind', render: (v?: string) => (v ? <Tag>{v}</Tag> : '-') },
    { title: ts('barcodePrint.tplCol.default', '默认'), dataIndex: 'isDefault', render: (v?: boolean) => (v ? '✓' : '-') },
    {
      title: tc('columns.actions', '操作'),
      key: 'actions',
      render: (_, t) => (
        <Space size={4}>
          <CanButton action="ship.edit" size="small" type="text" icon={<EditOutlined />} aria-label={tc('actions.edit', '编辑')} onClick={() => open(t)} />
          <CanButton action="ship.edit" size="small" type="text" danger icon={<DeleteOutlined />} aria-label={tc('actions.delete', '删除')} onClick={() => void remove(t)} />
        </Space>
      ),
    },
  ];

  const record = editing?.record ?? null;
  return (
    <div>
      <Space style={{ marginBottom: 12 }}>
        <Typography.Text type="secondary">{ts('barcodePrint.tplHint', 'FNSKU 标签模板({{}} 占位符:skuId / fnsku / asin / quantity)')}</Typography.Text>
        <CanButton action="ship.edit" whenDenied="hide" type="primary" icon={<PlusOutlined />} onClick={() => open(null)}>
          {ts('barcodePrint.newTemplate', '新建模板')}
        </CanButton>
      </Space>
      <Table<Template> rowKey="id" size="middle" columns={columns} dataSource={rows} loading={loading} pagination={false} locale={{ emptyText: ts('barcodePrint.noTemplates', '暂无模板') }} />
      {editing ? (
        <FormDialog
          title={ts('barcodePrint.templateDialog', '打印模板')}
          okText={tc('actions.save', '保存')}
          cancelText={tc('actions.cancel', '取消')}
          busy={busy}
          initialValues={{ templateName: record?.templateName ?? '', body: record ? record.body ?? '' : kNewTemplateBody }}
          onSubmit={save}
          onCancel={() => setEditing(null)}
        >
          <Form.Item name="templateName" label={ts('barcodePrint.tplCol.name', '名称')} required>
            <Input maxLength={200} />
          </Form.Item>
          <Form.Item name="body" label={ts('barcodePrint.tplBody', '模板内容')}>
            <Input.TextArea autoSize={{ minRows: 3, maxRows: 8 }} maxLength={20000} />
          </Form.Item>
          <Form.Item label={ts('barcodePrint.setDefault', '设为默认')}>
            <Switch checked={isDefault} onChange={setIsDefault} aria-label={ts('barcodePrint.setDefault', '设为默认')} />
          </Form.Item>
        </FormDialog>
      ) : null}
    </div>
  );
}

// A document with a head and lines (warehouse orders, assembly orders, shipment forms). It keeps no
// data of its own: every change of the lines goes out through onLinesChange with the whole new list.
import { DeleteOutlined, PaperClipOutlined, PlusOutlined } from '@ant-design/icons';
import { Alert, Button, Card, Divider, Grid, Spin } from 'antd';
import { DataTable } from './DataTable';
import { useEffect, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { useFormKeys } from '../hooks/useFormKeys';

export interface LineColumn {
  key: string;
  label: ReactNode;
  width?: number | string;
}

export interface DocumentFormProps<L> {
  title: ReactNode;
  headerContent?: ReactNode;
  lineColumns: LineColumn[];
  lines: L[];
  renderLine: (line: L, index: number) => ReactNode[];
  onLinesChange?: (lines: L[]) => void;
  addLineFactory?: () => L;
  attachmentsContent?: ReactNode;
  footerContent?: ReactNode;
  primaryActions?: ReactNode;
  secondaryActions?: ReactNode;
  readOnly?: boolean;
  isLoading?: boolean;
  error?: string | null;
  onSave?: () => void;
}

export function DocumentForm<L>(p: DocumentFormProps<L>) {
  const { t } = useTranslation('common');
  const tx = (k: string, zh: string) => t(`documentForm.${k}`, { defaultValue: zh });
  const screens = Grid.useBreakpoint();
  // The same keys as the dialogs: first field focused once the document is shown, Enter in a
  // single-line field saves, Escape closes an open picker.
  const keys = useFormKeys(p.readOnly ? undefined : p.onSave);
  const { focusFirst } = keys;
  useEffect(() => {
    if (!p.isLoading && !p.readOnly) focusFirst();
  }, [p.isLoading, p.readOnly, focusFirst]);
  const columnsOfHead = screens.xl ? 3 : screens.md ? 2 : 1;
  const editable = !p.readOnly;

  const columns = [
    ...p.lineColumns.map((c, i) => ({
      key: c.key,
      title: c.label,
      width: c.width,
      render: (_: unknown, row: { line: L; index: number }) => p.renderLine(row.line, row.index)[i],
    })),
    ...(editable
      ? [
          {
            key: '__delete',
            title: '',
            width: 56,
            render: (_: unknown, row: { index: number }) => (
              <Button
                danger
                type="text"
                size="small"
                icon={<DeleteOutlined />}
                aria-label={tx('deleteLine', '删除行')}
                onClick={() => p.onLinesChange?.(p.lines.filter((_, j) => j !== row.index))}
              />
            ),
          },
        ]
      : []),
  ];

  const showSave = !p.primaryActions && !p.secondaryActions && p.onSave && editable;
  const titleText = typeof p.title === 'string' ? p.title : '';

  return (
    <Card
      title={
        <span style={{ fontSize: 18, fontWeight: 600 }}>
          {p.title} {p.isLoading ? <Spin size="small" style={{ marginLeft: 8 }} /> : null}
        </span>
      }
      actions={
        p.primaryActions || p.secondaryActions || showSave
          ? [
              <div key="foot" style={{ display: 'flex', justifyContent: 'flex-end', gap: 8, padding: '0 16px' }}>
                {p.secondaryActions}
                {p.primaryActions}
                {showSave ? (
                  <Button type="primary" onClick={p.onSave}>
                    {tx('save', '保存')}
                  </Button>
                ) : null}
              </div>,
            ]
          : undefined
      }
    >
      {p.error ? <Alert type="error" showIcon message={p.error} style={{ marginBottom: 16 }} /> : null}
      <div ref={keys.ref} onKeyDown={keys.onKeyDown}>
      <div style={{ display: 'grid', gridTemplateColumns: `repeat(${columnsOfHead}, minmax(0, 1fr))`, gap: '0 16px' }}>{p.headerContent}</div>
      <Divider />
      <div style={{ display: 'flex', alignItems: 'center', justifyContent: 'space-between', marginBottom: 8 }}>
        <h3 style={{ margin: 0, fontSize: 15 }}>{tx('lines', '明细')}</h3>
        {editable && p.addLineFactory ? (
          <Button icon={<PlusOutlined />} onClick={() => p.onLinesChange?.([...p.lines, p.addLineFactory!()])}>
            {tx('addLine', '新增行')}
          </Button>
        ) : null}
      </div>
      <DataTable
        aria-label={`${titleText}-${tx('lines', '明细')}`}
        size="small"
        pagination={false}
        rowKey="index"
        columns={columns}
        dataSource={p.lines.map((line, index) => ({ line, index }))}
        locale={{ emptyText: tx('empty', '暂无明细行,点击「新增行」开始') }}
        components={{ header: { cell: (props: object) => <th {...props} style={{ ...(props as { style?: object }).style, background: 'var(--corvex-content3, #ECEFF1)' }} /> } }}
      />
      {p.attachmentsContent ? (
        <>
          <Divider />
          <h3 style={{ margin: '0 0 8px', fontSize: 15 }}>
            <PaperClipOutlined /> {tx('attachments', '附件')}
          </h3>
          {p.attachmentsContent}
        </>
      ) : null}
      {p.footerContent ? (
        <>
          <Divider />
          {p.footerContent}
        </>
      ) : null}
      </div>
    </Card>
  );
}

// The table every list and form uses: one row per record, long texts cut with an ellipsis (the whole
// text on hover), and a column pinned to the right edge when asked.
import { Table, type TableProps } from 'antd';
import type { ColumnType } from 'antd/es/table';
import { useMemo, type ReactNode } from 'react';
import './DataTable.css';

/**
 * The tree-row field name. Records of the server may carry `children` (a carton product lists its
 * contents there); the component library would turn those into nested rows that act on other
 * records. No record carries this name, so rows never nest; a real tree flattens its rows itself.
 */
export const kNoTreeRows = '__noTreeRows';

/** A cell text cut to one line with an ellipsis; the whole text on hover. */
export function CellText({ text, maxWidth, className }: { text: unknown; maxWidth?: number | string; className?: string }) {
  const s = text == null || text === '' ? '' : String(text);
  if (!s) return <>-</>;
  return (
    <span className={className ? `cx-cell-text ${className}` : 'cx-cell-text'} title={s} style={maxWidth != null ? { maxWidth } : undefined}>
      {s}
    </span>
  );
}

export type DataColumn<R> = ColumnType<R> & {
  /** Pins the column to the right edge of a horizontally scrolling table (the row's actions). */
  pinRight?: boolean;
};

function plainCell(v: unknown): ReactNode {
  return <CellText text={v} />;
}

/** The columns with their defaults: a column without its own render shows its value as a cell text. */
export function dataColumns<R>(columns: DataColumn<R>[]): ColumnType<R>[] {
  return columns.map(({ pinRight, ...c }) => {
    const out: ColumnType<R> = { ...c };
    if (!c.render && c.dataIndex != null) out.render = plainCell;
    if (pinRight) {
      // A sticky cell, not the library's fixed columns: those need the table's own scrolling,
      // whose measuring on every render costs more than the rows.
      out.className = [c.className, 'cx-pin-right'].filter(Boolean).join(' ');
      out.onHeaderCell = () => ({ className: 'cx-pin-right' });
    }
    return out;
  });
}

export type DataTableProps<R> = Omit<TableProps<R>, 'columns' | 'childrenColumnName'> & { columns: DataColumn<R>[] };

export function DataTable<R extends object>({ columns, expandable, className, ...rest }: DataTableProps<R>) {
  // Same columns in, same columns out: a table given unchanged columns renders no cell again.
  const cols = useMemo(() => dataColumns(columns), [columns]);
  const exp = useMemo(() => ({ ...expandable, childrenColumnName: kNoTreeRows }), [expandable]);
  return <Table<R> {...rest} className={className ? `cx-data-table ${className}` : 'cx-data-table'} columns={cols} expandable={exp} />;
}

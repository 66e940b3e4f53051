import { fireEvent, render, screen } from '@testing-library/react';
import { ConfigProvider } from 'antd';
import { I18nextProvider } from 'react-i18next';
import { describe, expect, it, vi } from 'vitest';
import { testI18n } from '../testing/render';
import { DocumentForm } from './DocumentForm';
import { StatusChip, statusLabel, type StatusTable } from './StatusChip';

interface Line {
  sku: string;
  qty: number;
}

function mount(props: Partial<Parameters<typeof DocumentForm<Line>>[0]> = {}) {
  const onLinesChange = vi.fn();
  const onSave = vi.fn();
  render(
    <ConfigProvider button={{ autoInsertSpace: false }}>
      <DocumentForm<Line>
        title="入库单"
        lineColumns={[
          { key: 'sku', label: 'SKU' },
          { key: 'qty', label: '数量' },
        ]}
        lines={[
          { sku: 'A', qty: 1 },
          { sku: 'B', qty: 2 },
        ]}
        renderLine={(l) => [l.sku, String(l.qty)]}
        onLinesChange={onLinesChange}
        addLineFactory={() => ({ sku: '', qty: 0 })}
        onSave={onSave}
        {...props}
      />
    </ConfigProvider>,
  );
  return { onLinesChange, onSave };
}

describe('document form', { timeout: 20_000 }, () => {
  it('starts in the first field; Enter saves from a single-line field only', () => {
    const { onSave } = mount({
      headerContent: (
        <>
          <input aria-label="单号" />
          <textarea aria-label="备注" />
          <input aria-label="勾选" type="checkbox" />
        </>
      ),
    });
    expect(document.activeElement).toBe(screen.getByLabelText('单号'));
    fireEvent.keyDown(screen.getByLabelText('备注'), { key: 'Enter' });
    fireEvent.keyDown(screen.getByLabelText('勾选'), { key: 'Enter' });
    expect(onSave).not.toHaveBeenCalled();
    fireEvent.keyDown(screen.getByLabelText('单号'), { key: 'Enter' });
    expect(onSave).toHaveBeenCalledTimes(1);
  });

  it('a read-only document neither takes focus nor saves on Enter', () => {
    const { onSave } = mount({ readOnly: true, headerContent: <input aria-label="单号" /> });
    expect(document.activeElement).not.toBe(screen.getByLabelText('单号'));
    fireEvent.keyDown(screen.getByLabelText('单号'), { key: 'Enter' });
    expect(onSave).not.toHaveBeenCalled();
  });

  it('adds and removes lines only through onLinesChange with the whole new list', () => {
    const { onLinesChange, onSave } = mount({ error: '库位不存在' });
    expect(screen.getByText('库位不存在')).toBeTruthy();
    expect(screen.getByRole('table', { name: '入库单-明细' })).toBeTruthy();
    fireEvent.click(screen.getByText('新增行'));
    expect(onLinesChange).toHaveBeenLastCalledWith([
      { sku: 'A', qty: 1 },
      { sku: 'B', qty: 2 },
      { sku: '', qty: 0 },
    ]);
    fireEvent.click(screen.getAllByRole('button', { name: '删除行' })[0]);
    expect(onLinesChange).toHaveBeenLastCalledWith([{ sku: 'B', qty: 2 }]);
    fireEvent.click(screen.getByText('保存'));
    expect(onSave).toHaveBeenCalledTimes(1);
  });

  it('read-only: no add, delete or save; empty lines show the hint; given actions replace the save button', () => {
    mount({ readOnly: true, lines: [], attachmentsContent: <span>a.pdf</span> });
    expect(screen.queryByText('新增行')).toBeNull();
    expect(screen.queryByText('保存')).toBeNull();
    expect(screen.getByText('暂无明细行,点击「新增行」开始')).toBeTruthy();
    expect(screen.getByText('附件')).toBeTruthy();
  });

  it('explicit actions stand instead of the save button', () => {
    mount({ primaryActions: <button type="button">提交</button>, secondaryActions: <button type="button">取消</button> });
    expect(screen.getByText('提交')).toBeTruthy();
    expect(screen.queryByText('保存')).toBeNull();
  });
});

describe('status chip', () => {
  const table: StatusTable = { draft: { labelKey: 'status.draft', label: '草稿', colour: 'default' }, done: { label: '已完成', colour: 'success' } };

  it('shows the label of a listed value and the raw value otherwise', () => {
    render(
      <I18nextProvider i18n={testI18n('en-US')}>
        <StatusChip value="draft" table={table} />
        <StatusChip value="done" table={table} />
        <StatusChip value="archived" table={table} />
      </I18nextProvider>,
    );
    expect(screen.getByText('Draft')).toBeTruthy();
    expect(screen.getByText('已完成')).toBeTruthy();
    expect(screen.getByText('archived').getAttribute('data-status')).toBe('archived');
    expect(statusLabel(null, table)).toBe('—');
  });
});

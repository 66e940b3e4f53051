// "导入产品": a drop area for .xls/.xlsx, the template download, and the server's verdict per row.
import { InboxOutlined } from '@ant-design/icons';
import { Alert, App as AntApp, Button, Modal, Upload } from 'antd';
import { DataTable } from '../../core/components/DataTable';
import { useState } from 'react';
import { saveFile } from '../../core/api';
import { useAction } from '../../core/hooks/useAction';
import { CallFailed, importProducts, importTemplate } from './api';
import { useCommonT, useMaterialT } from './text';
import type { ImportRefusal, ImportResult } from './types';

function refusalsOf(reply: unknown): ImportRefusal[] {
  if (!reply || typeof reply !== 'object') return [];
  const r = reply as ImportResult;
  return r.refused ?? r.rejected ?? r.errors ?? [];
}

function insertedCount(reply: unknown): number | null {
  if (!reply || typeof reply !== 'object') return null;
  const n = (reply as ImportResult).inserted;
  return Array.isArray(n) ? n.length : typeof n === 'number' ? n : null;
}

export function ImportDialog({ open, onClose, onImported, onTemplate }: { open: boolean; onClose: () => void; onImported: () => void; onTemplate: () => void }) {
  const t = useMaterialT();
  const c = useCommonT();
  const { message } = AntApp.useApp();
  const { run, busy } = useAction();
  const [file, setFile] = useState<File | null>(null);
  const [refused, setRefused] = useState<ImportRefusal[]>([]);
  const [summary, setSummary] = useState<string | null>(null);

  const close = () => {
    setFile(null);
    setRefused([]);
    setSummary(null);
    onClose();
  };

  const upload = async () => {
    if (!file) {
      message.error(t('localProduct.import.chooseFile', '请先选择文件'));
      return;
    }
    setRefused([]);
    setSummary(null);
    const res = await run(() => importProducts(file), {
      success: t('localProduct.import.done', '导入成功'),
      failure: t('localProduct.import.failed', '导入失败'),
    });
    if (res.ok) {
      const bad = refusalsOf(res.value);
      onImported();
      if (bad.length === 0) {
        close();
        return;
      }
      // Some rows were refused: keep the dialog open so the reasons can be read.
      setRefused(bad);
      setSummary(t('localProduct.import.partial', '已导入 {{inserted}} 行,拒绝 {{refused}} 行', { inserted: insertedCount(res.value) ?? 0, refused: bad.length }));
      return;
    }
    const err = res.error;
    if (err instanceof CallFailed) {
      try {
        setRefused(refusalsOf(JSON.parse(err.text)));
      } catch {
        setRefused([]);
      }
    }
  };

  return (
    <Modal
      open={open}
      width={680}
      title={t('localProduct.import.title', '导入产品')}
      onCancel={close}
      destroyOnHidden
      footer={[
        <Button key="tpl" onClick={onTemplate}>
          {t('localProduct.import.template', '下载模板')}
        </Button>,
        <Button key="cancel" onClick={close}>
          {c('actions.cancel', '取消')}
        </Button>,
        <Button key="up" type="primary" loading={busy} onClick={upload}>
          {t('localProduct.import.upload', '上传文件')}
        </Button>,
      ]}
    >
      <Upload.Dragger
        accept=".xls,.xlsx"
        multiple={false}
        maxCount={1}
        fileList={file ? [{ uid: '1', name: file.name, status: 'done' }] : []}
        beforeUpload={(f) => {
          setFile(f);
          setRefused([]);
          setSummary(null);
          return false;
        }}
        onRemove={() => setFile(null)}
      >
        <p className="ant-upload-drag-icon">
          <InboxOutlined />
        </p>
        <p>{t('localProduct.import.drop', '拖拽 .xls/.xlsx 文件到此处或点击选择')}</p>
      </Upload.Dragger>
      {summary ? <Alert style={{ marginTop: 12 }} type="warning" showIcon message={summary} /> : null}
      {refused.length > 0 ? (
        <DataTable<ImportRefusal>
          style={{ marginTop: 12 }}
          size="small"
          pagination={false}
          aria-label={t('localProduct.import.refusals', '未导入的行')}
          rowKey={(r, i) => `${r.row ?? ''}-${i}`}
          dataSource={refused}
          columns={[
            { key: 'row', title: t('localProduct.import.row', '行号'), render: (_, r) => r.row ?? '-' },
            { key: 'sku', title: 'SKU', render: (_, r) => r.sku || '-' },
            { key: 'reason', title: t('localProduct.import.reason', '原因'), render: (_, r) => r.reason ?? r.message ?? '-' },
          ]}
        />
      ) : null}
    </Modal>
  );
}

/** Saves a server-made spreadsheet; failures raise "Export failed: status" for the toast. */
export async function downloadAs(fetcher: () => Promise<Blob>, fileName: string, failure: string): Promise<void> {
  try {
    saveFile(await fetcher(), fileName);
  } catch (e) {
    throw new Error(e instanceof CallFailed ? `${failure}: ${e.status}` : `${failure}: ${(e as Error).message}`);
  }
}

export { importTemplate };

// "导入": one filled template becomes one draft order of the screen's kind. The server checks every
// row and refuses the whole file naming the rows, so the dialog stays open with that message.
import { UploadOutlined } from '@ant-design/icons';
import { App as AntApp, Button, Form, Modal, Typography, Upload } from 'antd';
import { useState } from 'react';
import { ApiError } from '../../core/api';
import { WarehousePicker } from '../../core/components/pickers';
import { errorMessage } from '../../core/hooks/useAction';
import { orderApi } from './api';
import { kOrderKinds } from './orderModel';
import { useWarehouseTexts } from './texts';
import type { OrderKind } from './types';

export function OrderImportDialog({ kind, title, onClose, onImported }: { kind: OrderKind; title: string; onClose: () => void; onImported: () => void }) {
  const def = kOrderKinds[kind];
  const { tx, tc } = useWarehouseTexts();
  const { message } = AntApp.useApp();
  const [file, setFile] = useState<File | null>(null);
  const [warehouseId, setWarehouseId] = useState<string | null>(null);
  const [targetId, setTargetId] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [fetchingTemplate, setFetchingTemplate] = useState(false);

  const template = async () => {
    setFetchingTemplate(true);
    try {
      await orderApi.importTemplate(kind);
    } catch (e) {
      void message.error(errorMessage(e));
    } finally {
      setFetchingTemplate(false);
    }
  };

  const upload = async () => {
    if (busy) return;
    if (!file) return void message.error(tx('order.io.chooseFile', '选择 Excel 文件'));
    if (!warehouseId) return void message.error(tx('order.selectWarehouse', '请选择仓库'));
    if (def.hasTarget && !targetId) return void message.error(tx('order.selectTargetWarehouse', '请选择目标仓库'));
    setBusy(true);
    try {
      await orderApi.importFile(file, { kind, warehouseId, ...(def.hasTarget && targetId ? { targetWarehouseId: targetId } : {}) });
    } catch (e) {
      // The server's own text when it gave one; the bare status otherwise.
      const said = e instanceof ApiError ? (e.responseBody as { message?: unknown } | undefined)?.message : undefined;
      const status = e instanceof ApiError ? e.status : errorMessage(e);
      void message.error(typeof said === 'string' && said ? said : tx('order.io.importFailed', '导入失败: {{status}}', { status }));
      return;
    } finally {
      setBusy(false);
    }
    void message.success(tx('order.io.imported', '导入成功'));
    onClose();
    onImported();
  };

  return (
    <Modal
      open
      title={tx('order.io.importTitle', '导入{{title}}', { title })}
      onCancel={onClose}
      destroyOnHidden
      footer={[
        <Button key="cancel" onClick={onClose}>
          {tc('actions.cancel', '取消')}
        </Button>,
        <Button key="import" type="primary" loading={busy} onClick={() => void upload()}>
          {tx('order.io.import', '导入')}
        </Button>,
      ]}
    >
      <Typography.Paragraph type="secondary">{tx('order.io.importHint', '下载模板填写后上传 .xlsx 文件')}</Typography.Paragraph>
      <Button style={{ marginBottom: 16 }} loading={fetchingTemplate} onClick={() => void template()}>
        {tx('order.io.template', '下载导入模板')}
      </Button>
      <Form layout="vertical" component="div">
        <WarehousePicker
          label={def.hasTarget ? tx('order.field.sourceWarehouse', '调出仓库') : tx('order.field.warehouse', '仓库')}
          isRequired
          value={warehouseId}
          onChange={setWarehouseId}
        />
        {def.hasTarget ? <WarehousePicker label={tx('order.field.targetWarehouse', '调入仓库')} isRequired value={targetId} onChange={setTargetId} /> : null}
        <Form.Item label={tx('order.io.file', '文件')} required>
          <Upload
            accept=".xlsx,.xls"
            multiple={false}
            maxCount={1}
            fileList={file ? [{ uid: '1', name: file.name, status: 'done' }] : []}
            beforeUpload={(f) => {
              setFile(f);
              return false;
            }}
            onRemove={() => setFile(null)}
          >
            <Button icon={<UploadOutlined />}>{tx('order.io.pickFile', '选择文件')}</Button>
          </Upload>
        </Form.Item>
      </Form>
    </Modal>
  );
}

// The cloud-print host of the enterprise or of one warehouse: the printer computer's address and
// the label paper. The page only reads and saves the setting; a warehouse without its own shows
// whatever the fields held before.
import { Form, Input, Modal, Radio, App as AntApp } from 'antd';
import { useEffect, useState } from 'react';
import { WarehousePicker } from '../../core/components/pickers';
import { useAction } from '../../core/hooks/useAction';
import { workbenchApi } from './api';
import { usePurchaseTexts } from './texts';

export function PrinterHostDialog({ onClose }: { onClose: () => void }) {
  const { tx, tc } = usePurchaseTexts();
  const { message } = AntApp.useApp();
  const { run, busy } = useAction();
  const [warehouseId, setWarehouseId] = useState<string | null>(null);
  const [ip, setIp] = useState('127.0.0.1');
  const [paper, setPaper] = useState('100');

  useEffect(() => {
    let live = true;
    workbenchApi.printHost(warehouseId).then(
      (host) => {
        if (!live || !host) return;
        if (host.ip) setIp(host.ip);
        if (host.paper) setPaper(String(host.paper));
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, [warehouseId]);

  const save = async () => {
    if (!ip.trim()) {
      void message.error(tx('poPrint.needIp', '请填写打印机电脑 IP'));
      return;
    }
    const body: Record<string, unknown> = { ip: ip.trim(), paper };
    if (warehouseId) body.warehouseId = warehouseId;
    await run(() => workbenchApi.savePrintHost(body), {
      success: tx('poPrint.saved', '打印 IP 已保存'),
      failure: tx('poPrint.saveFailed', '保存失败'),
      onSuccess: onClose,
    });
  };

  return (
    <Modal
      open
      title={tx('poPrint.title', '维护菜鸟云打印服务器 IP')}
      okText={tx('poPrint.confirm', '确认')}
      cancelText={tc('actions.cancel', '取消')}
      confirmLoading={busy}
      onOk={() => void save()}
      onCancel={onClose}
    >
      <Form layout="vertical">
        <WarehousePicker label={tx('poPrint.warehouse', '仓库(可选 — 缺省为企业默认)')} value={warehouseId} onChange={(id) => setWarehouseId(id)} />
        <Form.Item label={tx('poPrint.ip', '打印机电脑 IP')} required>
          <Input aria-label={tx('poPrint.ip', '打印机电脑 IP')} value={ip} onChange={(e) => setIp(e.target.value)} onPressEnter={() => void save()} />
        </Form.Item>
        <Form.Item label={tx('poPrint.paper', '打印纸张类型')}>
          <Radio.Group
            optionType="button"
            aria-label={tx('poPrint.paper', '打印纸张类型')}
            value={paper}
            onChange={(e) => setPaper(String(e.target.value))}
            options={[
              { value: '100', label: '100*100' },
              { value: '80', label: '80*60' },
            ]}
          />
        </Form.Item>
      </Form>
    </Modal>
  );
}

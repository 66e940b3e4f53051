// Giving colleagues of the same enterprise access to one order, and taking it back. The dialog's
// texts are Chinese in both languages.
import { DeleteOutlined } from '@ant-design/icons';
import { App as AntApp, Button, DatePicker, Empty, Form, Modal, Select, Space, Spin, Tag } from 'antd';
import type { Dayjs } from 'dayjs';
import { useCallback, useEffect, useState } from 'react';
import { chipStyle } from '../../core/components/StatusChip';
import { errorMessage } from '../../core/hooks/useAction';
import { formatDate } from '../../core/format';
import { shareApi } from './PurchaseOrdersApi';
import { grantTarget, kSharePermissions, shareBody, shareCandidates, type ShareGrant, type TeamUser } from './PurchaseOrdersModel';
import { usePurchaseTexts } from './texts';

export function ShareDialog({ orderId, label, onClose }: { orderId: string; label: string; onClose: () => void }) {
  const { tx } = usePurchaseTexts();
  const { message } = AntApp.useApp();
  const [grants, setGrants] = useState<ShareGrant[]>([]);
  const [users, setUsers] = useState<TeamUser[] | null>(null);
  const [loadingGrants, setLoadingGrants] = useState(true);
  const [target, setTarget] = useState<string | null>(null);
  const [permission, setPermission] = useState<string>('read');
  const [expires, setExpires] = useState<Dayjs | null>(null);
  const [sharing, setSharing] = useState(false);
  const [revoking, setRevoking] = useState<string | null>(null);

  const permissionText = (p: string) =>
    p === 'read' ? tx('poShare.perm.read', '只读') : p === 'write' ? tx('poShare.perm.write', '编辑') : p === 'admin' ? tx('poShare.perm.admin', '管理') : p;
  const permissionOffer = (p: string) =>
    p === 'read'
      ? tx('poShare.offer.read', '只读 (只能查看)')
      : p === 'write'
        ? tx('poShare.offer.write', '编辑 (可修改)')
        : tx('poShare.offer.admin', '管理 (可分享给他人 / 撤销)');

  const loadGrants = useCallback(async () => {
    setLoadingGrants(true);
    try {
      setGrants(await shareApi.list('purchase_order', orderId));
    } catch (e) {
      void message.error(errorMessage(e));
    } finally {
      setLoadingGrants(false);
    }
  }, [orderId, message]);

  useEffect(() => {
    void loadGrants();
    let current = true;
    shareApi.teamUsers().then(
      (u) => current && setUsers(u),
      (e: unknown) => {
        if (!current) return;
        setUsers([]);
        void message.error(errorMessage(e));
      },
    );
    return () => {
      current = false;
    };
  }, [loadGrants, message]);

  const reset = () => {
    setTarget(null);
    setPermission('read');
    setExpires(null);
  };

  const share = async () => {
    if (!target || sharing) return;
    setSharing(true);
    try {
      await shareApi.create(shareBody(orderId, target, permission, expires ? expires.format('YYYY-MM-DD') : null));
      void message.success(tx('poShare.done', '分享成功'));
      reset();
      await loadGrants();
    } catch (e) {
      void message.error(tx('poShare.failed', '分享失败: ') + (errorMessage(e) || tx('poShare.unknown', '未知错误')));
    } finally {
      setSharing(false);
    }
  };

  const revoke = async (g: ShareGrant) => {
    setRevoking(g.id);
    try {
      await shareApi.revoke(g.id);
      void message.success(tx('poShare.revoked', '已撤销'));
      await loadGrants();
    } catch (e) {
      void message.error(tx('poShare.revokeFailed', '撤销失败: ') + errorMessage(e));
    } finally {
      setRevoking(null);
    }
  };

  const close = () => {
    reset();
    onClose();
  };

  const candidates = users ? shareCandidates(users, grants) : [];
  return (
    <Modal
      open
      width={620}
      title={tx('poShare.title', '分享 ') + label}
      onCancel={close}
      footer={<Button onClick={close}>{tx('poShare.close', '关闭')}</Button>}
    >
      <p style={{ color: 'var(--frame-muted, #5E6C79)' }}>{tx('poShare.hint', '分享后,被分享的同事即使没有数据权限也能在自己列表里看到此资源。')}</p>
      <h4>{tx('poShare.current', '已分享给:')}</h4>
      {loadingGrants && grants.length === 0 ? (
        <Spin />
      ) : grants.length === 0 ? (
        <Empty image={Empty.PRESENTED_IMAGE_SIMPLE} description={tx('poShare.none', '尚未分享给任何人')} />
      ) : (
        <ul aria-label={tx('poShare.current', '已分享给:')} style={{ listStyle: 'none', padding: 0, margin: 0 }}>
          {grants.map((g) => (
            <li key={g.id} style={{ display: 'flex', alignItems: 'center', justifyContent: 'space-between', padding: '6px 0', borderBottom: '1px solid var(--frame-border, #eee)' }}>
              <Space wrap>
                <strong>{g.name || g.targetName || grantTarget(g)}</strong>
                {g.email || g.targetEmail ? <span style={{ color: 'var(--frame-muted, #5E6C79)' }}>{g.email || g.targetEmail}</span> : null}
                <Tag style={chipStyle('primary')}>{permissionText(g.permission)}</Tag>
                {g.expiresAt ? <span>{tx('poShare.expires', '过期: ') + formatDate(g.expiresAt)}</span> : null}
              </Space>
              <Button
                type="text"
                danger
                size="small"
                icon={<DeleteOutlined />}
                loading={revoking === g.id}
                aria-label={tx('poShare.revoke', '撤销')}
                title={tx('poShare.revoke', '撤销')}
                onClick={() => void revoke(g)}
              />
            </li>
          ))}
        </ul>
      )}
      <h4 style={{ marginTop: 16 }}>{tx('poShare.add', '添加分享:')}</h4>
      <Form layout="vertical">
        <Form.Item label={tx('poShare.colleague', '选择同事')}>
          <Select
            aria-label={tx('poShare.colleague', '选择同事')}
            placeholder={users == null ? tx('poShare.loading', '加载中…') : tx('poShare.choose', '请选择')}
            disabled={users != null && candidates.length === 0}
            loading={users == null}
            value={target ?? undefined}
            onChange={(v: string) => setTarget(v)}
            options={candidates.map((u) => ({ value: u.id, label: u.email ? `${u.name || u.id} (${u.email})` : u.name || u.id }))}
          />
        </Form.Item>
        <Space wrap align="start">
          <Form.Item label={tx('poShare.permission', '权限')}>
            <Select
              style={{ width: 240 }}
              aria-label={tx('poShare.permission', '权限')}
              value={permission}
              onChange={(v: string) => setPermission(v)}
              options={kSharePermissions.map((p) => ({ value: p, label: permissionOffer(p) }))}
            />
          </Form.Item>
          <Form.Item label={tx('poShare.expiresAt', '过期时间 (可选)')} extra={tx('poShare.forever', '留空则永久')}>
            <DatePicker aria-label={tx('poShare.expiresAt', '过期时间 (可选)')} value={expires} onChange={(d) => setExpires(d)} />
          </Form.Item>
        </Space>
        <Button type="primary" disabled={!target} loading={sharing} onClick={() => void share()}>
          {tx('poShare.ok', '分享')}
        </Button>
      </Form>
    </Modal>
  );
}

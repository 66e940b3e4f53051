// "/alibaba/auth": the authorised 1688 accounts with revoke, and the authorisation round trip that
// carries the state the server issued for it.
import { DeleteOutlined, KeyOutlined, ReloadOutlined } from '@ant-design/icons';
import { Alert, App as AntApp, Button } from 'antd';
import { useCallback, useEffect, useRef, useState } from 'react';
import { toRows } from '../../core/api';
import { CanButton } from '../../core/components/CanButton';
import { confirmDialog } from '../../core/components/dialogs';
import { PageHeader } from '../../core/components/PageHeader';
import { rawApi, isSandbox, replyMessage, type AlibabaCredential } from './accountsApi';
import { CodeDialog, CredentialTable, SandboxTag, credentialColumns, useAlibabaAccountTexts } from './accountsParts';
import { callbackToast, openGrantPage } from './authorise';

export function AlibabaAuthScreen() {
  const { message } = AntApp.useApp();
  const { tx, tc } = useAlibabaAccountTexts();
  const [rows, setRows] = useState<AlibabaCredential[]>([]);
  const [loading, setLoading] = useState(true);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [starting, setStarting] = useState(false);
  const [grant, setGrant] = useState<{ state: string } | null>(null);
  const [submitting, setSubmitting] = useState(false);
  const seq = useRef(0);

  const load = useCallback(async () => {
    const mine = ++seq.current;
    setLoading(true);
    try {
      const r = await rawApi.credentials();
      if (mine !== seq.current) return;
      if (r.ok) {
        setRows(toRows<AlibabaCredential>(r.body));
        setLoadError(null);
      } else {
        setLoadError(String(r.status));
      }
    } catch (e) {
      if (mine === seq.current) setLoadError(e instanceof Error ? e.message : String(e));
    } finally {
      if (mine === seq.current) setLoading(false);
    }
  }, []);

  useEffect(() => {
    void load();
    return () => {
      seq.current += 1;
    };
  }, [load]);

  const authorise = async () => {
    setStarting(true);
    try {
      const r = await rawApi.initiate();
      if (!r.ok) {
        void message.error(`${tx('auth.initiateFailed', 'initiate failed: ')}${r.status}`);
        return;
      }
      if (r.body?.url && openGrantPage(r.body.url)) {
        void message.info(tx('common.grantOpened', '已打开 1688 授权页,授权后回填 code'));
        setGrant({ state: r.body.state ?? '' });
      } else {
        void message.error(r.body?.message || tx('common.noUrl', '未返回授权 URL'));
      }
    } catch (e) {
      void message.error(`${tx('auth.initiateFailed', 'initiate failed: ')}${e instanceof Error ? e.message : String(e)}`);
    } finally {
      setStarting(false);
    }
  };

  const submitCode = async (code: string, state: string) => {
    if (submitting) return;
    setSubmitting(true);
    try {
      const r = await rawApi.callback(code, state || undefined);
      if (!r.ok) {
        void message.error(tx('auth.callbackFailed', '回调失败: {{code}} {{msg}}', { code: r.status, msg: replyMessage(r) }));
        return;
      }
      void message.success(callbackToast(tx, r.body));
      setGrant(null);
      void load();
    } catch (e) {
      void message.error(tx('auth.callbackFailed', '回调失败: {{code}} {{msg}}', { code: '', msg: e instanceof Error ? e.message : String(e) }));
    } finally {
      setSubmitting(false);
    }
  };

  const revoke = async (c: AlibabaCredential) => {
    const ok = await confirmDialog({
      kind: 'danger',
      title: tx('auth.revokeTitle', '撤销授权?'),
      message: tx('auth.revokeMessage', '确认撤销 1688 凭证 {{id}}?', { id: c.accountId || c.id }),
      confirmText: tc('actions.confirm', '确认'),
    });
    if (!ok) return;
    try {
      const r = await rawApi.revoke(c.id);
      if (!r.ok) {
        void message.error(tx('auth.revokeFailed', '撤销失败: {{code}}', { code: r.status }));
        return;
      }
      void message.success(tx('auth.revoked', '凭证已撤销'));
      void load();
    } catch (e) {
      void message.error(tx('auth.revokeFailed', '撤销失败: {{code}}', { code: e instanceof Error ? e.message : String(e) }));
    }
  };

  const columns = credentialColumns(tx, {
    title: tc('columns.actions', '操作'),
    render: (c) => (
      <CanButton action="alibaba.act" size="small" danger icon={<DeleteOutlined />} onClick={() => void revoke(c)}>
        {tx('auth.revoke', '撤销')}
      </CanButton>
    ),
  });

  return (
    <div>
      <PageHeader
        title={tx('auth.title', '1688 账号授权')}
        titleExtra={rows.some(isSandbox) ? <SandboxTag tx={tx} /> : null}
        actions={
          <>
            <Button icon={<ReloadOutlined />} onClick={() => void load()}>
              {tc('actions.refresh', '刷新')}
            </Button>
            <CanButton action="alibaba.act" type="primary" icon={<KeyOutlined />} loading={starting} onClick={() => void authorise()}>
              {tx('common.authorise', '授权 1688')}
            </CanButton>
          </>
        }
      />
      {loadError ? <Alert type="error" showIcon style={{ marginBottom: 12 }} message={`${tx('common.loadFailed', 'load failed: ')}${loadError}`} /> : null}
      <CredentialTable rows={rows} loading={loading} columns={columns} empty={tx('landing.empty', '未配置 1688 凭证,点击「授权 1688」开始 OAuth 流程')} />
      {grant ? (
        <CodeDialog
          state={grant.state}
          showState
          busy={submitting}
          onSubmit={(code, state) => void submitCode(code, state)}
          onBlank={() => void message.error(tx('common.codeRequired', '请输入授权 code'))}
          onCancel={() => setGrant(null)}
          tx={tx}
          tc={tc}
        />
      ) : null}
    </div>
  );
}

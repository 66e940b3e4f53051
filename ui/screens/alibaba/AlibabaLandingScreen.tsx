// "/alibaba": the enterprise's authorised 1688 accounts, authorising another and syncing one.
import { KeyOutlined, SyncOutlined } from '@ant-design/icons';
import { Alert, App as AntApp } from 'antd';
import { useState } from 'react';
import { CanButton } from '../../core/components/CanButton';
import { PageHeader } from '../../core/components/PageHeader';
import { errorMessage, useAction } from '../../core/hooks/useAction';
import { useLoaded } from '../../core/hooks/useLoaded';
import { alibabaApi, isSandbox, type AlibabaCredential } from './accountsApi';
import { CodeDialog, CredentialTable, SandboxTag, credentialColumns, useAlibabaAccountTexts } from './accountsParts';
import { callbackToast, openGrantPage, syncToast } from './authorise';

export function AlibabaLandingScreen() {
  const { message } = AntApp.useApp();
  const { tx, tc } = useAlibabaAccountTexts();
  const list = useLoaded(alibabaApi.credentials, [] as AlibabaCredential[]);
  const [starting, setStarting] = useState(false);
  const [grant, setGrant] = useState<{ state: string } | null>(null);
  const sync = useAction();
  const exchange = useAction();

  const authorise = async () => {
    setStarting(true);
    try {
      const reply = await alibabaApi.initiate();
      if (reply?.url && openGrantPage(reply.url)) {
        void message.info(tx('common.grantOpened', '已打开 1688 授权页,授权后回填 code'));
        setGrant({ state: reply.state ?? '' });
      } else {
        void message.error(reply?.message || tx('common.noUrl', '未返回授权 URL'));
      }
    } catch (e) {
      void message.error(tx('landing.initiateFailed', '发起授权失败: {{msg}}', { msg: errorMessage(e) }));
    } finally {
      setStarting(false);
    }
  };

  const submitCode = (code: string, state: string) => {
    void exchange.run(() => alibabaApi.callback(code, state || undefined), {
      running: tx('landing.exchanging', '换取 token 中...'),
      success: false,
      failure: tx('common.failed', '失败'),
      onSuccess: (r) => {
        void message.success(callbackToast(tx, r));
        setGrant(null);
        list.reload();
      },
    });
  };

  const syncOne = (c: AlibabaCredential) =>
    void sync.run(() => alibabaApi.sync(c.id), {
      running: tx('landing.syncing', '同步中...'),
      success: false,
      failure: tx('common.failed', '失败'),
      onSuccess: (r) => {
        void message.success(syncToast(tx, r, c.mode || 'mock'));
        list.reload();
      },
    });

  const columns = credentialColumns(tx, {
    title: tc('columns.actions', '操作'),
    render: (c) => (
      <CanButton action="alibaba.act" size="small" icon={<SyncOutlined />} loading={sync.busy} onClick={() => syncOne(c)}>
        {tx('landing.sync', '同步')}
      </CanButton>
    ),
  });

  return (
    <div>
      <PageHeader
        title={tx('landing.title', '1688 集采')}
        titleExtra={list.value.some(isSandbox) ? <SandboxTag tx={tx} /> : null}
        actions={
          <CanButton action="alibaba.act" type="primary" icon={<KeyOutlined />} loading={starting} onClick={() => void authorise()}>
            {tx('common.authorise', '授权 1688')}
          </CanButton>
        }
      />
      {list.error ? <Alert type="error" showIcon style={{ marginBottom: 12 }} message={`${tx('common.loadFailed', 'load failed: ')}${list.error}`} /> : null}
      <CredentialTable rows={list.value} loading={list.loading} columns={columns} empty={tx('landing.empty', '未配置 1688 凭证,点击「授权 1688」开始 OAuth 流程')} />
      {grant ? (
        <CodeDialog
          state={grant.state}
          showState={false}
          busy={exchange.busy}
          onSubmit={submitCode}
          onBlank={() => void message.error(tx('common.codeRequired', '请输入授权 code'))}
          onCancel={() => setGrant(null)}
          tx={tx}
          tc={tc}
        />
      ) : null}
    </div>
  );
}

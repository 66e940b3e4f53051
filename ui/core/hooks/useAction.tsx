// Running an action from a screen: a busy state that blocks a second press, a running toast, then a
// success or failure toast with the texts of supply-common.
import { App as AntApp } from 'antd';
import { useCallback, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { ApiError } from '../api';

export type ActionKind = 'create' | 'update' | 'save' | 'delete' | 'action';

const kSuccess: Record<ActionKind, [string, string]> = {
  create: ['messages.createSuccess', '创建成功'],
  update: ['messages.updateSuccess', '更新成功'],
  save: ['messages.saveSuccess', '保存成功'],
  delete: ['messages.deleteSuccess', '已删除'],
  action: ['messages.success', '操作成功'],
};

const kFailure: Record<ActionKind, [string, string] | null> = {
  create: ['messages.createFailed', '创建失败'],
  update: ['messages.saveFailed', '保存失败'],
  save: ['messages.saveFailed', '保存失败'],
  delete: ['messages.deleteFailed', '删除失败'],
  action: null,
};

/** The text of a failure: the server's JSON `message` when present, else the error's own text. */
export function errorMessage(e: unknown): string {
  if (e instanceof ApiError) {
    const body = e.responseBody as { message?: unknown } | undefined;
    if (body && typeof body.message === 'string' && body.message) return body.message;
    return e.message;
  }
  if (e instanceof Error) return e.message;
  return String(e);
}

export interface ActionOptions<T> {
  kind?: ActionKind;
  /** Text of the running toast; none shows no running toast. */
  running?: string;
  /** Overrides the success text; false shows none. */
  success?: string | false;
  /** Prefix of the failure toast (": " and the error follow). */
  failure?: string;
  onSuccess?: (result: T) => void | Promise<void>;
}

/** The two writes of a record that a create/edit dialog needs. */
export interface RecordWriter<B> {
  create(body: B): Promise<unknown>;
  update(id: string, body: B): Promise<unknown>;
}

let toastSeq = 0;

export function useAction() {
  const { message } = AntApp.useApp();
  const { t } = useTranslation('supply-common');
  const [busy, setBusy] = useState(false);
  const running = useRef(false);

  const run = useCallback(
    async <T,>(fn: () => Promise<T>, opts: ActionOptions<T> = {}): Promise<{ ok: true; value: T } | { ok: false; error: unknown }> => {
      if (running.current) return { ok: false, error: new Error('busy') };
      running.current = true;
      setBusy(true);
      const kind = opts.kind ?? 'action';
      const key = `corvex-action-${++toastSeq}`;
      if (opts.running) void message.open({ key, type: 'loading', content: opts.running, duration: 0 });
      try {
        const value = await fn();
        if (opts.success !== false) {
          const [k, d] = kSuccess[kind];
          void message.open({ key, type: 'success', content: opts.success ?? t(k, { ns: 'supply-common', defaultValue: d }) });
        } else if (opts.running) {
          message.destroy(key);
        }
        await opts.onSuccess?.(value);
        return { ok: true, value };
      } catch (error) {
        const f = kFailure[kind];
        const prefix = opts.failure ?? (f ? t(f[0], { ns: 'supply-common', defaultValue: f[1] }) : '');
        const text = errorMessage(error);
        void message.open({ key, type: 'error', content: prefix ? `${prefix}: ${text}` : text });
        return { ok: false, error };
      } finally {
        running.current = false;
        setBusy(false);
      }
    },
    [message, t],
  );

  /** Creates a record, or updates the loaded one (`record` given): "保存失败" on failure either way. */
  const save = useCallback(
    <B,>(api: RecordWriter<B>, record: { id: string } | null, body: B, onSuccess: () => void) =>
      run(() => (record ? api.update(record.id, body) : api.create(body)), {
        kind: record ? 'update' : 'create',
        failure: t('messages.saveFailed', { ns: 'supply-common', defaultValue: '保存失败' }),
        onSuccess,
      }),
    [run, t],
  );

  return { run, busy, save };
}

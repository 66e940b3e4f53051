// The asynchronous confirmation and text-input dialogs. One host is mounted in the frame; requests
// wait in a queue and are shown one at a time. Without a host the web view's own boxes are used.
import { CloseCircleOutlined, InfoCircleOutlined, WarningOutlined } from '@ant-design/icons';
import { Button, Input, Modal, type InputRef } from 'antd';
import { useEffect, useRef, useState, useSyncExternalStore } from 'react';
import { useTranslation } from 'react-i18next';

export type ConfirmKind = 'info' | 'warn' | 'danger' | 'destructive';

export interface ConfirmRequest {
  kind?: ConfirmKind;
  title: string;
  message?: string;
  detail?: string;
  confirmText?: string;
  cancelText?: string;
  requireText?: string;
}

export interface PromptRequest {
  title: string;
  defaultValue?: string;
  placeholder?: string;
  multiline?: boolean;
  required?: boolean;
  confirmText?: string;
  cancelText?: string;
}

type Pending =
  | { id: number; type: 'confirm'; req: ConfirmRequest; resolve: (v: boolean) => void }
  | { id: number; type: 'prompt'; req: PromptRequest; resolve: (v: string | undefined) => void };

let nextId = 0;

let queue: Pending[] = [];
let hosts = 0;
const listeners = new Set<() => void>();
const notify = () => listeners.forEach((l) => l());

function enqueue(p: Pending): void {
  queue = [...queue, p];
  notify();
}

function settleFirst(): Pending | undefined {
  const [first, ...rest] = queue;
  queue = rest;
  notify();
  return first;
}

/** The confirm button is enabled only when the trimmed input equals the required text exactly. */
export function requireTextMatches(input: string, requireText: string | undefined): boolean {
  if (requireText == null) return true;
  return input.trim() === requireText;
}

export function confirmDialog(req: ConfirmRequest): Promise<boolean> {
  if (hosts === 0) {
    const text = [req.title, req.message, req.detail].filter((s) => s != null && s !== '').join('\n\n');
    return Promise.resolve(window.confirm(text));
  }
  return new Promise((resolve) => enqueue({ id: ++nextId, type: 'confirm', req, resolve }));
}

export function promptDialog(req: PromptRequest): Promise<string | undefined> {
  if (hosts === 0) {
    const v = window.prompt(req.title, req.defaultValue ?? '');
    return Promise.resolve(v == null ? undefined : v);
  }
  return new Promise((resolve) => enqueue({ id: ++nextId, type: 'prompt', req, resolve }));
}

const kKindIcon: Record<ConfirmKind, { Icon: typeof InfoCircleOutlined; colour: string }> = {
  info: { Icon: InfoCircleOutlined, colour: 'var(--corvex-primary, #386B5A)' },
  warn: { Icon: WarningOutlined, colour: 'var(--corvex-warning, #895E19)' },
  danger: { Icon: WarningOutlined, colour: 'var(--corvex-danger, #B13E46)' },
  destructive: { Icon: CloseCircleOutlined, colour: 'var(--corvex-danger, #B13E46)' },
};

function subscribe(fn: () => void) {
  listeners.add(fn);
  return () => listeners.delete(fn);
}

/** Mount once inside the signed-in frame. */
export function DialogHost() {
  const current = useSyncExternalStore(subscribe, () => queue[0]);
  useEffect(() => {
    hosts += 1;
    return () => {
      hosts -= 1;
      // Requests still waiting when the frame goes away count as cancelled.
      if (hosts === 0) {
        const left = queue;
        queue = [];
        left.forEach((p) => (p.type === 'confirm' ? p.resolve(false) : p.resolve(undefined)));
        notify();
      }
    };
  }, []);
  if (!current) return null;
  if (current.type === 'confirm') {
    return (
      <ConfirmView
        key={current.id}
        req={current.req}
        onDone={(v) => {
          settleFirst();
          current.resolve(v);
        }}
      />
    );
  }
  return (
    <PromptView
      key={current.id}
      req={current.req}
      onDone={(v) => {
        settleFirst();
        current.resolve(v);
      }}
    />
  );
}

const kMask = { mask: { backdropFilter: 'blur(3px)' } };

function ConfirmView({ req, onDone }: { req: ConfirmRequest; onDone: (v: boolean) => void }) {
  const { t } = useTranslation('supply-common');
  const kind = req.kind ?? 'warn';
  const { Icon, colour } = kKindIcon[kind];
  const [typed, setTyped] = useState('');
  const input = useRef<InputRef>(null);
  const confirmBtn = useRef<HTMLButtonElement>(null);
  const ok = requireTextMatches(typed, req.requireText);
  const detail = req.detail ?? (kind === 'destructive' ? t('confirm.irrevocableHint', { defaultValue: '此动作不可撤销' }) : undefined);

  return (
    <Modal
      open
      centered
      styles={kMask}
      onCancel={() => onDone(false)}
      afterOpenChange={(open) => {
        if (!open) return;
        if (req.requireText != null) input.current?.focus();
        else confirmBtn.current?.focus();
      }}
      title={
        <span style={{ display: 'inline-flex', gap: 8, alignItems: 'center' }}>
          <Icon style={{ color: colour }} data-kind={kind} />
          {req.title}
        </span>
      }
      footer={[
        <Button key="cancel" onClick={() => onDone(false)}>
          {req.cancelText ?? t('actions.cancel', { defaultValue: '取消' })}
        </Button>,
        <Button
          key="ok"
          ref={confirmBtn}
          type="primary"
          danger={kind === 'danger' || kind === 'destructive'}
          style={kind === 'warn' ? { background: ok ? 'var(--corvex-warning, #895E19)' : undefined } : undefined}
          disabled={!ok}
          onClick={() => onDone(true)}
        >
          {req.confirmText ?? t('actions.confirm', { defaultValue: '确认' })}
        </Button>,
      ]}
    >
      {req.message ? <p style={{ margin: '0 0 8px' }}>{req.message}</p> : null}
      {detail ? (
        <p style={{ margin: '0 0 8px', color: 'var(--frame-muted, #5E6C79)', fontWeight: kind === 'destructive' ? 500 : undefined }}>{detail}</p>
      ) : null}
      {req.requireText != null ? (
        <div>
          <div style={{ marginBottom: 6 }}>
            {t('confirm.typeToConfirm', { defaultValue: '请输入下列文字以确认:' })} <code>{req.requireText}</code>
          </div>
          <Input
            ref={input}
            autoFocus
            value={typed}
            placeholder={req.requireText}
            status={typed !== '' && !ok ? 'error' : undefined}
            aria-invalid={typed !== '' && !ok}
            onChange={(e) => setTyped(e.target.value)}
            onPressEnter={() => ok && onDone(true)}
          />
        </div>
      ) : null}
    </Modal>
  );
}

function PromptView({ req, onDone }: { req: PromptRequest; onDone: (v: string | undefined) => void }) {
  const { t } = useTranslation('supply-common');
  const [value, setValue] = useState(req.defaultValue ?? '');
  const blocked = req.required === true && value.trim() === '';
  const confirm = () => {
    if (!blocked) onDone(value);
  };
  return (
    <Modal
      open
      centered
      styles={kMask}
      title={req.title}
      onCancel={() => onDone(undefined)}
      footer={[
        <Button key="cancel" onClick={() => onDone(undefined)}>
          {req.cancelText ?? t('actions.cancel', { defaultValue: '取消' })}
        </Button>,
        <Button key="ok" type="primary" disabled={blocked} onClick={confirm}>
          {req.confirmText ?? t('actions.confirm', { defaultValue: '确认' })}
        </Button>,
      ]}
    >
      {req.multiline ? (
        <Input.TextArea
          autoFocus
          value={value}
          placeholder={req.placeholder}
          autoSize={{ minRows: 3, maxRows: 8 }}
          onChange={(e) => setValue(e.target.value)}
        />
      ) : (
        <Input autoFocus value={value} placeholder={req.placeholder} onChange={(e) => setValue(e.target.value)} onPressEnter={confirm} />
      )}
    </Modal>
  );
}


// What the three screens share: a list read through a raw reply (the red band on failure, rows
// kept), the search box with its button, and status actions that report "{{action}} 成功" / "{{action}} 失败: status text".
import { SearchOutlined } from '@ant-design/icons';
import { App as AntApp, Button, Input, Space } from 'antd';
import { useCallback, useEffect, useRef, useState } from 'react';
import { errorMessage } from '../../core/hooks/useAction';
import { usePurchaseTexts } from '../purchase/texts';
import { rowsOf, type RawReply } from './changesApi';

export function useRawList<T>(load: () => Promise<RawReply>) {
  const [rows, setRows] = useState<T[]>([]);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const latest = useRef(0);
  const reload = useCallback(async () => {
    const turn = ++latest.current;
    setLoading(true);
    try {
      const reply = await load();
      if (turn !== latest.current) return;
      if (!reply.ok) {
        setError(`load failed: ${reply.status}`);
        return;
      }
      setError(null);
      setRows(rowsOf<T>(reply));
    } catch (e) {
      if (turn === latest.current) setError(`load failed: ${errorMessage(e)}`);
    } finally {
      if (turn === latest.current) setLoading(false);
    }
  }, [load]);
  useEffect(() => {
    void reload();
  }, [reload]);
  return { rows, loading, error, reload };
}

/** One status action: a request, then the toast and a fresh read on success. */
export function useStatusAction(reload: () => Promise<void>) {
  const { tx } = usePurchaseTexts();
  const { message } = AntApp.useApp();
  const [busy, setBusy] = useState(false);
  const run = useCallback(
    async (action: string, request: () => Promise<RawReply>) => {
      if (busy) return;
      setBusy(true);
      try {
        const reply = await request();
        if (!reply.ok) {
          void message.error(`${tx('poChanges.actionFailed', '{{action}} 失败', { action })}: ${reply.status} ${reply.text}`);
          return;
        }
        void message.success(tx('poChanges.actionDone', '{{action}} 成功', { action }));
        await reload();
      } catch (e) {
        void message.error(`${tx('poChanges.actionFailed', '{{action}} 失败', { action })}: ${errorMessage(e)}`);
      } finally {
        setBusy(false);
      }
    },
    [busy, message, reload, tx],
  );
  return { run, busy };
}

/** A text box searched by Enter or its button; the label doubles as the placeholder. */
export function SearchBox({ label, buttonText, width, value, onChange, onSearch }: {
  label: string;
  buttonText: string;
  width: number;
  value: string;
  onChange: (v: string) => void;
  onSearch: () => void;
}) {
  return (
    <Space.Compact>
      <Input allowClear aria-label={label} placeholder={label} style={{ width }} value={value} onChange={(e) => onChange(e.target.value)} onPressEnter={onSearch} />
      <Button icon={<SearchOutlined />} onClick={onSearch}>
        {buttonText}
      </Button>
    </Space.Compact>
  );
}

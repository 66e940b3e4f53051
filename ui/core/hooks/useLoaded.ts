// A reply loaded once and on "刷新": the previous value stays when a reload fails (the error shows
// in the banner), and replies of superseded loads or a closed screen are dropped.
import { useCallback, useEffect, useRef, useState } from 'react';
import { errorMessage } from './useAction';

export function useLoaded<T>(load: () => Promise<T>, initial: T, deps: readonly unknown[] = []) {
  const [value, setValue] = useState<T>(initial);
  // Every use loads on mount, so the first paint already shows the loading state.
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [tick, setTick] = useState(0);
  const seq = useRef(0);
  const loadRef = useRef(load);
  loadRef.current = load;

  useEffect(() => {
    const mine = ++seq.current;
    setLoading(true);
    loadRef.current().then(
      (v) => {
        if (mine !== seq.current) return;
        setValue(v);
        setError(null);
        setLoading(false);
      },
      (e: unknown) => {
        if (mine !== seq.current) return;
        setError(errorMessage(e));
        setLoading(false);
      },
    );
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [tick, ...deps]);

  useEffect(
    () => () => {
      seq.current += 1;
    },
    [],
  );

  const reload = useCallback(() => setTick((x) => x + 1), []);
  return { value, loading, error, reload };
}

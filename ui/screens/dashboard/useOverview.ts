// The overview, loaded on entry and on "刷新": the previous reply stays on screen while a reload
// runs and when it fails (the failure shows in the banner); replies of superseded loads or of a
// closed screen are dropped.
import { useCallback, useEffect, useRef, useState } from 'react';
import { errorMessage } from '../../core/hooks/useAction';
import { dashboardApi } from './api';
import type { Overview } from './types';

export function useOverview() {
  const [value, setValue] = useState<Overview | null>(null);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [tick, setTick] = useState(0);
  const seq = useRef(0);

  useEffect(() => {
    const mine = ++seq.current;
    setLoading(true);
    dashboardApi.overview().then(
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
  }, [tick]);

  useEffect(
    () => () => {
      seq.current += 1;
    },
    [],
  );

  const reload = useCallback(() => setTick((x) => x + 1), []);
  return { value, loading, error, reload };
}

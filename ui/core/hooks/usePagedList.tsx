// The one way screens load a list: page, filters, reload, the previous rows kept when a load fails,
// and the red banner above the table. Replies of superseded loads and of a closed screen are dropped.
import { Alert } from 'antd';
import { useCallback, useEffect, useRef, useState } from 'react';
import { apiRequest, pageCount, toRows, toTotal } from '../api';
import { errorMessage } from './useAction';
import { compactFilters } from './formToBody';

export interface PageArgs<F> {
  page: number;
  pageSize: number;
  filters: F;
}

export interface PagedListOptions<T, F> {
  /** Loads one page; any list reply form is accepted (array, rows, data). */
  load: (args: PageArgs<F>) => Promise<unknown>;
  pageSize?: number;
  initialFilters?: F;
  /** Rows are turned into this shape after loading (optional). */
  map?: (row: unknown) => T;
  /** False holds the load (e.g. until a required filter is chosen). */
  enabled?: boolean;
}

export interface PagedList<T, F> {
  rows: T[];
  total: number;
  page: number;
  pageSize: number;
  pageCount: number;
  filters: F;
  loading: boolean;
  error: string | null;
  setPage: (page: number) => void;
  /** Replaces the filters and returns to page 1. */
  setFilters: (filters: F) => void;
  /** Sets one filter and returns to page 1. */
  setFilter: <K extends keyof F>(key: K, value: F[K]) => void;
  reload: () => void;
}

export function usePagedList<T = Record<string, unknown>, F extends object = Record<string, unknown>>(
  opts: PagedListOptions<T, F>,
): PagedList<T, F> {
  const pageSize = opts.pageSize ?? 20;
  const [page, setPageState] = useState(1);
  const [filters, setFiltersState] = useState<F>(opts.initialFilters ?? ({} as F));
  const [rows, setRows] = useState<T[]>([]);
  const [total, setTotal] = useState(0);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const seq = useRef(0);
  const loadRef = useRef(opts.load);
  loadRef.current = opts.load;
  const mapRef = useRef(opts.map);
  mapRef.current = opts.map;
  const enabled = opts.enabled !== false;
  const enabledRef = useRef(enabled);
  enabledRef.current = enabled;
  // What the next load asks for; changed together with the state so a load started from an event
  // reads the new values at once.
  const args = useRef<{ page: number; filters: F }>({ page, filters });

  // The request leaves in the event that asked for it (搜索, a page turn), before React renders
  // anything: the page's render never delays the request, and the reply's one render shows rows,
  // total and the end of loading together.
  const start = useCallback(() => {
    if (!enabledRef.current) return;
    const mine = ++seq.current;
    const { page: p, filters: f } = args.current;
    setLoading(true);
    loadRef.current({ page: p, pageSize, filters: f }).then(
      (reply) => {
        if (mine !== seq.current) return;
        const list = toRows<unknown>(reply);
        setRows(mapRef.current ? list.map(mapRef.current) : (list as T[]));
        setTotal(Array.isArray(reply) ? list.length : toTotal(reply));
        setError(null);
        setLoading(false);
      },
      (e: unknown) => {
        if (mine !== seq.current) return;
        // The previous rows stay; the banner says what failed.
        setError(errorMessage(e));
        setLoading(false);
      },
    );
  }, [pageSize]);

  // First load, and again when the list is enabled or the page size changes.
  useEffect(() => {
    if (enabled) start();
  }, [enabled, start]);

  useEffect(
    () => () => {
      seq.current += 1;
    },
    [],
  );

  const setPage = useCallback(
    (p: number) => {
      args.current = { ...args.current, page: p };
      setPageState(p);
      start();
    },
    [start],
  );
  const setFilters = useCallback(
    (f: F) => {
      args.current = { page: 1, filters: f };
      setFiltersState(f);
      setPageState(1);
      start();
    },
    [start],
  );
  const setFilter = useCallback(
    <K extends keyof F>(key: K, value: F[K]) => {
      const f = { ...args.current.filters, [key]: value };
      args.current = { page: 1, filters: f };
      setFiltersState(f);
      setPageState(1);
      start();
    },
    [start],
  );
  const reload = useCallback(() => start(), [start]);

  return {
    rows,
    total,
    page,
    pageSize,
    pageCount: pageCount(total, pageSize),
    filters,
    loading,
    error,
    setPage,
    setFilters,
    setFilter,
    reload,
  };
}

/** The paged list convention: POST R/list with page, pageSize and the filled filters. */
export function postList(resource: string) {
  return <F extends object>({ page, pageSize, filters }: PageArgs<F>) =>
    apiRequest<unknown>(`${resource}/list`, {
      method: 'POST',
      body: JSON.stringify({ page, pageSize, ...compactFilters(filters as Record<string, unknown>) }),
    });
}

/** The red banner above a table; nothing when there is no error. */
export function LoadErrorBanner({ error }: { error: string | null | undefined }) {
  if (!error) return null;
  return <Alert type="error" showIcon message={error} style={{ marginBottom: 12 }} role="alert" />;
}

// Code that loads on demand: screen areas and the workspace itself are separate files of the build,
// fetched the first time they are needed. A chunk remembers its module once loaded; a failed attempt
// stands until "重试", which forgets it, so that the retry really fetches again instead of replaying
// the old failure.
import { Button } from 'antd';
import { Component, Suspense, use, type ComponentType, type ErrorInfo, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';

/** A failed fetch of a piece of the page (the network, a missing file, a stale build). */
export class ChunkLoadError extends Error {
  constructor(cause: unknown) {
    super(cause instanceof Error ? cause.message : String(cause), { cause });
    this.name = 'ChunkLoadError';
  }
}

// Errors the build's own preloading reported (a chunk's stylesheet or a dependency that did not
// arrive); they reach a boundary as whatever the engine threw, so they are recognised by identity.
const preloadFailures = new WeakSet<object>();

export function isChunkLoadError(e: unknown): boolean {
  return e instanceof ChunkLoadError || (typeof e === 'object' && e !== null && preloadFailures.has(e));
}

/**
 * Listens for the build's preload failures. The event is left to run its course (the import then
 * rejects and the nearest boundary shows the error with "重试"); here it is only noted, so that the
 * boundary can tell a missing file from a fault of the screen.
 */
export function watchPreloadFailures(target: Window = window): () => void {
  const onFailure = (e: Event) => {
    const payload = (e as Event & { payload?: unknown }).payload;
    if (typeof payload === 'object' && payload !== null) preloadFailures.add(payload);
    console.warn('page chunk failed to load:', payload instanceof Error ? payload.message : payload);
  };
  target.addEventListener('vite:preloadError', onFailure);
  return () => target.removeEventListener('vite:preloadError', onFailure);
}

export interface Chunk<M> {
  /** The module, fetching it when it is neither loaded, on its way, nor failed. */
  load(): Promise<M>;
  /** The module when it has arrived. */
  loaded(): M | undefined;
}

// Chunks whose last attempt failed. A failure sticks (a render that asks again sees the same error,
// so the error view stays up) until a retry forgets it.
const failed = new Set<() => void>();

/** Forgets every failed attempt, so that the next render fetches those chunks again. */
export function forgetFailedChunks(): void {
  for (const forget of [...failed]) forget();
  failed.clear();
}

export function chunk<M>(importer: () => Promise<M>): Chunk<M> {
  let module: M | undefined;
  let pending: Promise<M> | null = null;
  const forget = () => {
    pending = null;
  };
  return {
    load() {
      if (module !== undefined) return Promise.resolve(module);
      if (!pending) {
        pending = importer().then(
          (m) => {
            module = m;
            return m;
          },
          (e: unknown) => {
            failed.add(forget);
            throw e instanceof ChunkLoadError ? e : new ChunkLoadError(e);
          },
        );
      }
      return pending;
    },
    loaded: () => module,
  };
}

/**
 * A component that renders `pick(module)` of the chunk. While the chunk is on its way it suspends
 * (the nearest <ChunkBoundary> shows its fallback); once loaded it renders at once.
 */
export function lazyComponent<M, P extends object>(c: Chunk<M>, pick: (m: M) => ComponentType<P>): ComponentType<P> {
  function OnDemand(props: P) {
    const m = c.loaded() ?? use(c.load());
    const Target = pick(m);
    return <Target {...props} />;
  }
  return OnDemand;
}

function ChunkError({ error, onRetry, fullPage }: { error: unknown; onRetry: () => void; fullPage?: boolean }) {
  const { t } = useTranslation('supply-common');
  const missing = isChunkLoadError(error);
  const title = missing
    ? t('chunk.loadFailed', { ns: 'supply-common', defaultValue: '页面加载失败' })
    : t('chunk.crashed', { ns: 'supply-common', defaultValue: '页面出错了' });
  const hint = missing
    ? t('chunk.loadFailedHint', { ns: 'supply-common', defaultValue: '页面文件没有取到，请检查网络后重试。' })
    : t('chunk.crashedHint', { ns: 'supply-common', defaultValue: '显示这个页面时出错，可以重试。' });
  const detail = error instanceof Error ? error.message : String(error);
  return (
    <div role="alert" data-testid="chunk-error" className="cx-chunk-error" style={{ padding: fullPage ? '12vh 24px' : 24, textAlign: 'center' }}>
      <div style={{ fontSize: 16, fontWeight: 600, marginBottom: 8 }}>{title}</div>
      <div style={{ opacity: 0.8 }}>{hint}</div>
      <div style={{ fontSize: 12, opacity: 0.6, margin: '4px 0 16px', wordBreak: 'break-all' }}>{detail}</div>
      <Button type="primary" autoInsertSpace={false} onClick={onRetry}>
        {t('chunk.retry', { ns: 'supply-common', defaultValue: '重试' })}
      </Button>
    </div>
  );
}

interface BoundaryProps {
  children: ReactNode;
  /** Shown while a piece is on its way (the frame's skeleton, the whole-window "加载中..."). */
  fallback: ReactNode;
  fullPage?: boolean;
  /** A failure is forgotten when this changes (the tab moved elsewhere). */
  resetKey?: string;
}

interface BoundaryState {
  error: unknown;
  failed: boolean;
  resetKey?: string;
}

/**
 * Skeleton while a piece loads, a readable error with "重试" when it fails. Retrying renders the
 * children again; a chunk that failed has forgotten its attempt, so they fetch it anew.
 */
export class ChunkBoundary extends Component<BoundaryProps, BoundaryState> {
  override state: BoundaryState = { error: null, failed: false, resetKey: this.props.resetKey };

  static getDerivedStateFromError(error: unknown): Partial<BoundaryState> {
    return { error, failed: true };
  }

  static getDerivedStateFromProps(props: BoundaryProps, state: BoundaryState): Partial<BoundaryState> | null {
    if (props.resetKey === state.resetKey) return null;
    return { resetKey: props.resetKey, error: null, failed: false };
  }

  override componentDidCatch(error: unknown, info: ErrorInfo) {
    if (!isChunkLoadError(error)) console.error('screen failed:', error, info.componentStack);
  }

  private retry = () => {
    forgetFailedChunks();
    this.setState({ error: null, failed: false });
  };

  override render() {
    if (this.state.failed) return <ChunkError error={this.state.error} onRetry={this.retry} fullPage={this.props.fullPage} />;
    return <Suspense fallback={this.props.fallback}>{this.props.children}</Suspense>;
  }
}

import { act, fireEvent, render, screen } from '@testing-library/react';
import { I18nextProvider } from 'react-i18next';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { testI18n } from '../core/testing/render';
import { chunk, ChunkBoundary, ChunkLoadError, forgetFailedChunks, isChunkLoadError, lazyComponent, watchPreloadFailures } from './chunks';
import { preloadPath, type WorkspaceRoute } from './routes';

function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

const Screen = ({ label }: { label: string }) => <p>{label}</p>;

afterEach(() => vi.restoreAllMocks());

describe('chunks', () => {
  it('fetch once while on the way, keep a failure until told to forget it, then keep the module', async () => {
    const attempts = [deferred<{ Screen: typeof Screen }>(), deferred<{ Screen: typeof Screen }>()];
    let n = 0;
    const importer = vi.fn(() => attempts[n++].promise);
    const c = chunk(importer);

    const a = c.load();
    const b = c.load();
    expect(importer).toHaveBeenCalledTimes(1);
    attempts[0].reject(new TypeError('Failed to fetch dynamically imported module: /assets/x.js'));
    await expect(a).rejects.toBeInstanceOf(ChunkLoadError);
    await expect(b).rejects.toThrow('Failed to fetch dynamically imported module');
    expect(c.loaded()).toBeUndefined();
    await expect(c.load()).rejects.toBeInstanceOf(ChunkLoadError);
    expect(importer).toHaveBeenCalledTimes(1);

    forgetFailedChunks();
    const again = c.load();
    expect(importer).toHaveBeenCalledTimes(2);
    attempts[1].resolve({ Screen });
    expect((await again).Screen).toBe(Screen);
    expect(c.loaded()?.Screen).toBe(Screen);
    await c.load();
    expect(importer).toHaveBeenCalledTimes(2);
  });

  it('show the fallback while loading, the error with 重试 on failure, and the screen after a retry', async () => {
    const attempts = [deferred<{ Screen: typeof Screen }>(), deferred<{ Screen: typeof Screen }>()];
    let n = 0;
    const importer = vi.fn(() => attempts[n++].promise);
    const OnDemand = lazyComponent(chunk(importer), (m) => m.Screen);
    vi.spyOn(console, 'error').mockImplementation(() => {});

    // Suspending renders must run in an awaited act, or React never comes back to them here.
    await act(async () => {
      render(
        <I18nextProvider i18n={testI18n()}>
          <ChunkBoundary fallback={<div data-testid="skeleton" />}>
            <OnDemand label="货架列表" />
          </ChunkBoundary>
        </I18nextProvider>,
      );
    });
    expect(screen.getByTestId('skeleton')).toBeTruthy();
    await act(async () => attempts[0].reject(new TypeError('Failed to fetch dynamically imported module')));
    const alert = await screen.findByRole('alert');
    expect(alert.textContent).toContain('页面加载失败');
    expect(alert.textContent).toContain('Failed to fetch dynamically imported module');

    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: '重试' }));
    });
    expect(importer).toHaveBeenCalledTimes(2);
    expect(screen.getByTestId('skeleton')).toBeTruthy();
    await act(async () => attempts[1].resolve({ Screen }));
    expect(await screen.findByText('货架列表')).toBeTruthy();
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('tell a screen that crashed from a file that did not arrive, in the active language', async () => {
    const Broken = () => {
      throw new Error('boom');
    };
    vi.spyOn(console, 'error').mockImplementation(() => {});
    render(
      <I18nextProvider i18n={testI18n('en-US')}>
        <ChunkBoundary fallback={null}>
          <Broken />
        </ChunkBoundary>
      </I18nextProvider>,
    );
    const alert = await screen.findByRole('alert');
    expect(alert.textContent).toContain('Something went wrong on this page');
    expect(screen.getByRole('button', { name: 'Retry' })).toBeTruthy();
  });

  it('recognise the build preloader failures it was told about, and only those', () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const stop = watchPreloadFailures(window);
    const reported = new Error('Unable to preload CSS for /assets/catalogue-x.css');
    const event = Object.assign(new Event('vite:preloadError', { cancelable: true }), { payload: reported });
    window.dispatchEvent(event);
    // Left to run its course: the import rejects and the boundary shows it.
    expect(event.defaultPrevented).toBe(false);
    expect(isChunkLoadError(reported)).toBe(true);
    expect(isChunkLoadError(new Error('Unable to preload CSS for /assets/other.css'))).toBe(false);
    stop();
    const later = new Error('after stop');
    window.dispatchEvent(Object.assign(new Event('vite:preloadError'), { payload: later }));
    expect(isChunkLoadError(later)).toBe(false);
  });
});

describe('preloading a route', () => {
  it('fetches the chunk of the route the path matches, and swallows its failure', async () => {
    const products = vi.fn(() => Promise.resolve());
    const shelves = vi.fn(() => Promise.reject(new ChunkLoadError('offline')));
    const routes: WorkspaceRoute[] = [
      { path: '/material/products/:id', element: null, preload: products },
      { path: '/shelves', element: null, preload: shelves },
      { path: '/dashboard', element: null },
    ];
    preloadPath('/material/products/42?tab=1', routes);
    expect(products).toHaveBeenCalledTimes(1);
    preloadPath('/shelves', routes);
    expect(shelves).toHaveBeenCalledTimes(1);
    preloadPath('/dashboard', routes);
    preloadPath('/nowhere', routes);
    expect(products).toHaveBeenCalledTimes(1);
    await Promise.resolve();
  });
});

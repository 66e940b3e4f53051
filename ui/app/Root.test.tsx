import { render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { resetSessionForTests, setDefaultProductId } from '../auth/session';
import { initI18n } from '../core/i18n';
import { Root } from './Root';

afterEach(() => vi.unstubAllGlobals());

describe('boot', () => {
  it('shows "加载中..." until the translations are in, then the sign-in screen of the start path', async () => {
    resetSessionForTests();
    setDefaultProductId('supply');
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    vi.stubGlobal(
      'fetch',
      vi.fn(async (url: string) => {
        if (String(url).startsWith('/locales/')) {
          await gate;
          return Response.json(String(url).endsWith('/auth.json') ? { login: { company: '公司名称' } } : {});
        }
        return Response.json({ enforced: false });
      }),
    );
    const { i18n } = initI18n();
    render(<Root i18n={i18n} productId="supply" startPath="/purchase-orders" />);
    expect(await screen.findByText('加载中...')).toBeTruthy();
    release();
    // The sign-in screen's code and texts settle over a few renders; a busy machine needs more than 1 s.
    expect(await screen.findByLabelText('公司名称', { exact: true }, { timeout: 15_000 })).toBeTruthy();
    expect(screen.queryByText('加载中...')).toBeNull();
  });
});

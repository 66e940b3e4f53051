import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { App as AntApp, ConfigProvider } from 'antd';
import { I18nextProvider } from 'react-i18next';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { testI18n } from '../../core/testing/render';
import { acceptableAvatar, AvatarDialog } from './AvatarDialog';

const people = Array.from({ length: 30 }, (_, i) => `http://srv/api/v1/avatars/presets/people/p${i}.svg`);
const abstract = Array.from({ length: 30 }, (_, i) => `http://srv/api/v1/avatars/presets/abstract/a${i}.svg`);
let posted: { url: string; body: unknown }[] = [];

beforeEach(() => {
  posted = [];
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string, init?: RequestInit) => {
      if (url.endsWith('/avatars/presets')) return Response.json({ people, abstract });
      posted.push({ url, body: init?.body });
      return Response.json({ avatarUrl: 'http://srv/chosen.svg' });
    }),
  );
});
afterEach(() => vi.unstubAllGlobals());

describe('avatar dialog', { timeout: 20_000 }, () => {
  it('accepts PNG and JPEG up to 2 MB only', () => {
    expect(acceptableAvatar({ size: 2 * 1024 * 1024, type: 'image/png' })).toBe(true);
    expect(acceptableAvatar({ size: 2 * 1024 * 1024 + 1, type: 'image/jpeg' })).toBe(false);
    expect(acceptableAvatar({ size: 10, type: 'image/gif' })).toBe(false);
  });

  it('save stays off until a picture is chosen, then sends the preset and hands back the new address', async () => {
    const onSaved = vi.fn();
    render(
      <I18nextProvider i18n={testI18n()}>
        <ConfigProvider button={{ autoInsertSpace: false }}>
          <AntApp>
            <AvatarDialog current={null} onClose={vi.fn()} onSaved={onSaved} />
          </AntApp>
        </ConfigProvider>
      </I18nextProvider>,
    );
    await waitFor(() => expect(document.querySelectorAll('.cx-avatar-pick')).toHaveLength(60));
    const save = screen.getByText('保存').closest('button')!;
    expect(save.disabled).toBe(true);
    fireEvent.click(document.querySelectorAll('.cx-avatar-pick')[31]);
    expect(save.disabled).toBe(false);
    fireEvent.click(save);
    await waitFor(() => expect(onSaved).toHaveBeenCalledWith('http://srv/chosen.svg'));
    expect(posted[0].url).toMatch(/\/api\/v1\/users\/me\/avatar\/preset$/);
    expect(JSON.parse(String(posted[0].body))).toEqual({ presetUrl: abstract[1] });
  });
});

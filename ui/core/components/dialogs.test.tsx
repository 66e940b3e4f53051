import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { ConfigProvider } from 'antd';
import { I18nextProvider } from 'react-i18next';
import { describe, expect, it, vi } from 'vitest';
import { testI18n } from '../testing/render';
import { confirmDialog, DialogHost, promptDialog, requireTextMatches } from './dialogs';

function mountHost() {
  return render(
    <I18nextProvider i18n={testI18n()}>
      <ConfigProvider button={{ autoInsertSpace: false }}>
        <DialogHost />
      </ConfigProvider>
    </I18nextProvider>,
  );
}

function pressEnter(el: Element) {
  fireEvent.keyDown(el, { key: 'Enter', code: 'Enter', keyCode: 13 });
  fireEvent.keyUp(el, { key: 'Enter', code: 'Enter', keyCode: 13 });
}

const button = (name: string) => screen.getByText(name, { selector: 'button span, button' }).closest('button') as HTMLButtonElement;

describe('requireText', () => {
  it.each([
    ['DELETE', true],
    ['  DELETE  ', true],
    ['delete', false],
    ['DELETE!', false],
    ['', false],
  ])('input %j → %s', (input, want) => expect(requireTextMatches(input, 'DELETE')).toBe(want));
});

describe('confirmDialog', { timeout: 20_000 }, () => {
  it('without a host uses the plain confirm box with title, message and detail', async () => {
    const spy = vi.spyOn(window, 'confirm').mockReturnValue(true);
    await expect(confirmDialog({ title: 'T', message: 'M', detail: 'D' })).resolves.toBe(true);
    expect(spy).toHaveBeenCalledWith('T\n\nM\n\nD');
  });

  it('a typed confirmation enables the button only for the exact (trimmed) text', async () => {
    mountHost();
    let result: Promise<boolean>;
    act(() => {
      result = confirmDialog({ kind: 'destructive', title: '删除仓库', requireText: 'DELETE' });
    });
    expect(await screen.findByText('此动作不可撤销')).toBeTruthy();
    expect(screen.getByText('请输入下列文字以确认:')).toBeTruthy();
    const input = screen.getByPlaceholderText('DELETE');
    expect(button('确认').disabled).toBe(true);
    fireEvent.change(input, { target: { value: 'delete' } });
    expect(input.getAttribute('aria-invalid')).toBe('true');
    expect(button('确认').disabled).toBe(true);
    fireEvent.change(input, { target: { value: ' DELETE ' } });
    expect(button('确认').disabled).toBe(false);
    fireEvent.click(button('确认'));
    await expect(result!).resolves.toBe(true);
  });

  it('cancel resolves false; requests wait their turn', async () => {
    mountHost();
    let a: Promise<boolean>, b: Promise<boolean>;
    act(() => {
      a = confirmDialog({ kind: 'danger', title: '第一', confirmText: '删除' });
      b = confirmDialog({ title: '第二' });
    });
    expect(await screen.findByText('第一')).toBeTruthy();
    expect(screen.queryByText('第二')).toBeNull();
    fireEvent.click(button('取消'));
    await expect(a!).resolves.toBe(false);
    expect(await screen.findByText('第二')).toBeTruthy();
    fireEvent.click(button('确认'));
    await expect(b!).resolves.toBe(true);
  });
});

describe('promptDialog', { timeout: 20_000 }, () => {
  it('returns the untrimmed text; required blocks a blank text; closing returns nothing', async () => {
    mountHost();
    let r: Promise<string | undefined>;
    act(() => {
      r = promptDialog({ title: '审批意见', required: true });
    });
    const input = await screen.findByRole('textbox');
    fireEvent.change(input, { target: { value: '   ' } });
    expect(button('确认').disabled).toBe(true);
    pressEnter(input);
    fireEvent.change(input, { target: { value: ' ok ' } });
    pressEnter(input);
    await expect(r!).resolves.toBe(' ok ');

    act(() => {
      r = promptDialog({ title: '备注', defaultValue: 'x' });
    });
    await waitFor(() => expect((screen.getAllByRole('textbox').at(-1) as HTMLInputElement).value).toBe('x'));
    fireEvent.click(button('取消'));
    await expect(r!).resolves.toBeUndefined();
  });
});

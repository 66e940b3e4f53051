import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { App as AntApp } from 'antd';
import { I18nextProvider } from 'react-i18next';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { resetSessionForTests, storeTokens } from '../../auth/session';
import { jwt } from '../../core/testing/fakeShell';
import { testI18n } from '../../core/testing/render';

const api = {
  listForms: vi.fn(),
  formDetail: vi.fn(),
  listTemplates: vi.fn(),
  deleteTemplate: vi.fn(),
  pickListPdf: vi.fn(),
  formQrCode: vi.fn(),
  createTemplate: vi.fn(),
  updateTemplate: vi.fn(),
};
vi.mock('./opsApi', () => ({ shipOpsApi: api }));

const asked: { kind?: string; title: string; message?: string }[] = [];
let answer = true;
vi.mock('../../core/components/dialogs', () => ({
  confirmDialog: (req: { kind?: string; title: string; message?: string }) => {
    asked.push(req);
    return Promise.resolve(answer);
  },
}));

const { BarcodePrintScreen } = await import('./BarcodePrintScreen');

const kScopes = ['launcher:supply:read', 'supply:ship:read', 'supply:ship:write'];

function show() {
  return render(
    <I18nextProvider i18n={testI18n()}>
      <AntApp>
        <BarcodePrintScreen />
      </AntApp>
    </I18nextProvider>,
  );
}

async function chooseForm(label: string) {
  fireEvent.mouseDown(screen.getByLabelText('选择发货单'));
  fireEvent.click(await screen.findByTitle(label));
}

beforeEach(() => {
  storeTokens({ accessToken: jwt({ sub: 'u1', scopes: kScopes }), refreshToken: 'rt', idToken: '', expiresAt: Date.now() + 3600_000, orgId: 'o1', scopes: kScopes }, null, false);
  asked.length = 0;
  answer = true;
  for (const f of Object.values(api)) f.mockReset();
  api.listForms.mockResolvedValue({ rows: [{ id: 'f1', formNo: 'SF-1' }], total: 1 });
  api.listTemplates.mockResolvedValue([{ id: 't1', templateName: '默认标签', templateKind: 'fnsku_label', isDefault: true }]);
});

afterEach(() => {
  resetSessionForTests();
});

describe('BarcodePrintScreen', () => {
  it('asks before laying out more than 2 000 labels, and lays out nothing when declined', async () => {
    api.formDetail.mockResolvedValue({ formNo: 'SF-1', entries: [{ id: 'e1', skuCode: 'CUP', fnsku: 'X001', quantity: 2001 }] });
    answer = false;
    show();
    await chooseForm('SF-1');
    await screen.findByText('共 2001 张标签');
    expect(asked).toHaveLength(1);
    expect(asked[0].message).toContain('2001');
    expect(screen.queryAllByTestId('fnsku-label')).toHaveLength(0);
    expect((screen.getByRole('button', { name: /打印标签/ }) as HTMLButtonElement).disabled).toBe(true);

    // Asked again from the button; yes lays them out.
    answer = true;
    fireEvent.click(screen.getByRole('button', { name: '排版标签' }));
    await waitFor(() => expect(screen.getAllByTestId('fnsku-label')).toHaveLength(2001));
    expect(asked).toHaveLength(2);
    expect((screen.getByRole('button', { name: /打印标签/ }) as HTMLButtonElement).disabled).toBe(false);
  });

  it('lays out up to 2 000 labels at once, and asks the server for the typed form number', async () => {
    api.formDetail.mockResolvedValue({ formNo: 'SF-1', entries: [{ id: 'e1', skuCode: 'CUP', quantity: 2000 }] });
    show();
    await waitFor(() => expect(api.listForms).toHaveBeenCalledWith(''));
    const box = screen.getByLabelText('选择发货单');
    fireEvent.mouseDown(box);
    fireEvent.change(box, { target: { value: 'SF-9' } });
    await waitFor(() => expect(api.listForms).toHaveBeenCalledWith('SF-9'));
    fireEvent.change(box, { target: { value: '' } });
    await chooseForm('SF-1');
    await waitFor(() => expect(screen.getAllByTestId('fnsku-label')).toHaveLength(2000));
    expect(asked).toHaveLength(0);
  });

  it('deletes a template only after a danger confirmation', async () => {
    show();
    fireEvent.click(screen.getByRole('tab', { name: '打印模板' }));
    const del = await screen.findByRole('button', { name: '删除' });
    answer = false;
    await act(async () => fireEvent.click(del));
    expect(asked).toEqual([expect.objectContaining({ kind: 'danger', message: '确认删除模板 默认标签?' })]);
    expect(api.deleteTemplate).not.toHaveBeenCalled();
    answer = true;
    api.deleteTemplate.mockResolvedValue(undefined);
    await act(async () => fireEvent.click(del));
    await waitFor(() => expect(api.deleteTemplate).toHaveBeenCalledWith('t1'));
  });
});

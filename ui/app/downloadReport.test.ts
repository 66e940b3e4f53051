import { describe, expect, it } from 'vitest';
import { downloadNotice } from './downloadReport';

describe('the notice for a finished download', () => {
  it.each([
    [{ ok: true, fileName: 'material-list.xlsx', folder: '/home/a/Downloads', path: '/home/a/Downloads/material-list.xlsx', error: '' }, { kind: 'saved', fileName: 'material-list.xlsx', folder: '/home/a/Downloads' }],
    [{ ok: false, fileName: 'x.xlsx', folder: '/d', error: 'Error opening file: No space left on device' }, { kind: 'failed', fileName: 'x.xlsx', error: 'Error opening file: No space left on device' }],
    [{ ok: false, fileName: '', error: 'the download folder /d is not a folder that can be written to' }, { kind: 'failed', fileName: '', error: 'the download folder /d is not a folder that can be written to' }],
    [{ ok: true, fileName: '' }, null],
    [{ fileName: 'x' }, null],
    [null, null],
    [['x'], null],
    ['saved', null],
  ])('%j', (payload, notice) => {
    expect(downloadNotice(payload)).toEqual(notice);
  });
});

import { describe, expect, it } from 'vitest';
import { partialFailureMessage, runSaveSteps, type SaveStep } from './saveSequence';

const ok = (log: string[], name: string): SaveStep => ({ name, run: async () => void log.push(name) });
const fail = (log: string[], name: string, msg: string, silent = false): SaveStep => ({
  name,
  silent,
  run: async () => {
    log.push(name);
    throw new Error(msg);
  },
});

describe('editor save steps', () => {
  it('runs every step even after a failure and names each reported failure', async () => {
    const log: string[] = [];
    const failures = await runSaveSteps(
      [fail(log, '组装模板', 'boom', true), ok(log, '辅料关联'), fail(log, '库存周期', '500 db locked'), fail(log, '规格尺寸', '400 bad'), ok(log, '采购默认价')],
      (e) => (e as Error).message,
    );
    expect(log).toEqual(['组装模板', '辅料关联', '库存周期', '规格尺寸', '采购默认价']);
    expect(failures).toEqual(['库存周期: 500 db locked', '规格尺寸: 400 bad']);
    expect(partialFailureMessage(failures)).toBe('主信息已保存,但以下子项未成功:\n库存周期: 500 db locked\n规格尺寸: 400 bad');
  });

  it('reports nothing when all steps succeed or only the silent step fails', async () => {
    const log: string[] = [];
    const failures = await runSaveSteps([fail(log, '组装模板', 'x', true), ok(log, '辅料关联')], String);
    expect(failures).toEqual([]);
    expect(partialFailureMessage(failures)).toBeNull();
  });

  it('a non-Error rejection is still described', async () => {
    const failures = await runSaveSteps([{ name: '库存周期', run: () => Promise.reject('offline') }], (e) => String(e));
    expect(failures).toEqual(['库存周期: offline']);
  });
});

import { describe, expect, it } from 'vitest';
import { safeAppPath } from './pageLoad';

describe('loading a path as a new page', () => {
  it.each([
    ['/purchase-orders?tab=all', '/purchase-orders?tab=all'],
    ['', '/'],
    [null, '/'],
    ['//evil.example/x', '/'],
    ['/\\evil.example', '/'],
    ['https://evil.example/login', '/'],
    ['javascript:alert(1)', '/'],
    ['http://localhost:3000/suppliers?x=1', '/suppliers?x=1'],
    ['http://localhost:3000', '/'],
  ])('%s → %s', (target, path) => {
    expect(safeAppPath(target, 'http://localhost:3000')).toBe(path);
  });
});

import { describe, expect, it } from 'vitest';
import { splitSkuCodes } from './skuBox';

describe('splitSkuCodes', () => {
  it.each([
    ['a-1，B-2 c-3', ['a-1', 'B-2', 'c-3']],
    ['a-1,b-2', ['a-1', 'b-2']],
    ['  a-1 ,, ，\n\tb-2  ', ['a-1', 'b-2']],
    ['A-1, a-1 ,B-2', ['A-1', 'B-2']],
    ['x y　z', ['x', 'y', 'z']],
    ['', []],
    ['， , \n', []],
    [null, []],
  ])('%j → %j', (text, codes) => {
    expect(splitSkuCodes(text)).toEqual(codes);
  });

  it('keeps semicolons, slashes and dots inside a code', () => {
    expect(splitSkuCodes('A;1 B/2 C.3')).toEqual(['A;1', 'B/2', 'C.3']);
  });
});

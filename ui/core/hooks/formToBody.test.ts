import dayjs from 'dayjs';
import { describe, expect, it } from 'vitest';
import { compactFilters, FormBodyError, formToBody, type BodySpec } from './formToBody';

const spec: BodySpec = { name: 'text', price: 'number', active: 'boolean', due: 'date', remark: 'text' };

describe('formToBody', () => {
  it('create: texts trimmed, numbers as numbers, empty fields left out', () => {
    expect(formToBody({ name: '  杯子 ', price: '12.50', active: undefined, due: dayjs('2026-01-02'), remark: '   ' }, spec, { mode: 'create' })).toEqual({
      name: '杯子',
      price: 12.5,
      active: false,
      due: '2026-01-02',
    });
  });

  it('edit: a field the user emptied is sent as null, so clearing it is not lost', () => {
    const initial = { name: '杯子', price: 3, remark: '旧备注', due: null };
    expect(formToBody({ name: '杯子', price: null, remark: '', due: '', active: true }, spec, { mode: 'edit', initial })).toEqual({
      name: '杯子',
      price: null,
      remark: null,
      active: true,
    });
  });

  it('edit without the loaded record sends null for every empty field', () => {
    expect(formToBody({ name: '', price: 0 }, { name: 'text', price: 'number' }, { mode: 'edit' })).toEqual({ name: null, price: 0 });
  });

  it('an unreadable number stops with an error naming the field', () => {
    expect(() => formToBody({ price: '12a' }, { price: 'number' }, { mode: 'create' })).toThrow(FormBodyError);
  });

  it('list filters: trimmed, empty ones left out', () => {
    expect(compactFilters({ sku: ' A ', status: '', shop: null, page: 0, tags: [] })).toEqual({ sku: 'A', page: 0 });
  });
});

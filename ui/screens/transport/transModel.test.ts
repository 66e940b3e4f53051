import { describe, expect, it } from 'vitest';
import { FormBodyError } from '../../core/hooks/formToBody';
import {
  addressBody,
  addressText,
  bandText,
  channelBody,
  channelFormValues,
  customsBody,
  customsStep,
  declaredValueText,
  filterChannels,
  rateBody,
  rateFormValues,
  serviceBody,
  serviceFormValues,
  sortOrderOf,
  type Channel,
  type RateTier,
  type Service,
} from './transModel';

describe('band and value texts', () => {
  it.each([
    [undefined, undefined, '0 ~ ∞'],
    [null, 10, '0 ~ 10'],
    [10, null, '10 ~ ∞'],
    [0, 0.5, '0 ~ 0.5'],
    [21, 45, '21 ~ 45'],
  ])('band %s..%s reads "%s"', (lo, hi, want) => {
    expect(bandText(lo, hi)).toBe(want);
  });

  it.each([
    [0, 'USD', '-'],
    [null, 'USD', '-'],
    ['', 'EUR', '-'],
    [1250.5, 'EUR', '1250.5 EUR'],
    [3, null, '3 USD'],
  ])('declared value %s %s reads "%s"', (v, c, want) => {
    expect(declaredValueText(v, c)).toBe(want);
  });

  it('joins the address parts with blanks and skips empty ones', () => {
    expect(addressText({ countryCode: 'CN', province: ' ', city: '深圳', addressLine1: '南山区 1 号', addressLine2: null, postalCode: '518000' })).toBe('CN 深圳 南山区 1 号 518000');
  });
});

describe('channel filter', () => {
  const rows: Channel[] = [
    { id: '1', channelCode: 'US-SEA', channelName: '美西海运', shipMethod: 'sea' },
    { id: '2', channelCode: 'us-air', channelName: '美国空派', shipMethod: 'air' },
    { id: '3', channelCode: null, channelName: 'Europe Express', shipMethod: 'express' },
  ];
  it.each([
    [undefined, '', ['1', '2', '3']],
    ['sea', '', ['1']],
    [undefined, 'US-', ['1', '2']],
    [undefined, 'europe', ['3']],
    ['air', 'sea', []],
  ])('method %s and search "%s" keep %j', (method, search, ids) => {
    expect(filterChannels(rows, method, search).map((c) => c.id)).toEqual(ids);
  });
});

describe('write forms of records read under other names', () => {
  it('a channel edit maps read names to write names and sends null only for emptied fields', () => {
    const record: Channel = { id: 'c1', channelCode: 'X1', channelName: '旧名', companyId: 'co1', shipMethod: 'air', destCountry: 'US', leadTimeDays: 12, remark: '备注' };
    const values = { ...channelFormValues(record), channelName: ' 新名 ', notes: '', estimatedMaxDays: 15 };
    expect(channelBody(values, record)).toEqual({
      channelCode: 'X1',
      channelName: '新名',
      transcompanyId: 'co1',
      channelKind: 'air',
      destCountry: 'US',
      estimatedMaxDays: 15,
      notes: null,
    });
  });

  it('a new rate tier sends only the numbers given, under the written fee names', () => {
    const values = { ...rateFormValues(null), channelId: 'ch', minWeightKg: 21, maxWeightKg: '', baseFee: 30, perKgFee: 4.5, perM3Fee: null };
    expect(rateBody(values, null)).toEqual({ channelId: 'ch', minWeightKg: 21, baseFee: 30, perKgFee: 4.5, currency: 'USD' });
  });

  it('a rate tier edit clears a fee the user emptied and refuses a non-number', () => {
    const record: RateTier = { id: 't', channelId: 'ch', minWeightKg: 0, maxWeightKg: 20, firstWeightFee: 10, additionalWeightFee: 2, unitPrice: 5, currency: 'EUR', remark: null };
    const values = { ...rateFormValues(record), perM3Fee: '' };
    const body = rateBody(values, record);
    expect(body).toMatchObject({ baseFee: 10, perKgFee: 2, perM3Fee: null, currency: 'EUR' });
    expect(body).not.toHaveProperty('notes');
    expect(() => rateBody({ ...values, baseFee: '1O' }, record)).toThrow(FormBodyError);
  });

  it('a service edit with an empty secret sends none, so the stored one stays', () => {
    const record: Service = { id: 's', serviceName: '智汇物流', provider: 'zhihui', appKey: 'k1', endpoint: 'https://api.zhihui.example.com', remark: 'r', companyId: 'co1' };
    const body = serviceBody({ ...serviceFormValues(record), appSecret: '   ' }, record);
    expect(body).toEqual({ serviceName: '智汇物流', transcompanyId: 'co1', apiKey: 'k1', apiEndpoint: 'https://api.zhihui.example.com', config: { provider: 'zhihui', remark: 'r' } });
    expect(JSON.stringify(body)).not.toContain('appSecret');
  });

  it('a new service carries the company, the secret and the default provider inside config', () => {
    const body = serviceBody({ ...serviceFormValues(null), transcompanyId: 'co2', apiKey: ' key ', appSecret: ' s3cret ' }, null);
    expect(body).toMatchObject({ serviceName: '智汇物流', transcompanyId: 'co2', apiKey: 'key', config: { provider: 'zhihui', appSecret: 's3cret' } });
  });

  it('an address always carries kind and isDefault; blanks in the contact stay out for the check to catch', () => {
    expect(addressBody({ kind: 'receiver', contactName: ' 张三 ', addressLine1: ' 1 号 ', company: ' ' }, null)).toEqual({ kind: 'receiver', isDefault: false, contactName: '张三', addressLine1: '1 号' });
  });

  it('a declaration leaves empty texts and value out and falls back to USD and general trade', () => {
    expect(customsBody({ declarationNo: ' ', shipFormNo: ' SF-1 ', declaredValue: null, declaredCurrency: null, tradeMode: undefined })).toEqual({
      shipFormNo: 'SF-1',
      tradeMode: 'general',
      declaredCurrency: 'USD',
    });
    expect(customsBody({ declaredValue: 0, declaredCurrency: 'EUR', tradeMode: 'bonded' })).toEqual({ declaredValue: 0, declaredCurrency: 'EUR', tradeMode: 'bonded' });
  });

  it.each([
    ['3', 3],
    ['', 0],
    ['abc', 0],
    [7.9, 7],
    [null, 0],
  ])('sort order %j is stored as %d', (v, want) => {
    expect(sortOrderOf(v)).toBe(want);
  });
});

describe('declaration steps', () => {
  it.each([
    ['draft', 'submitted', '申报'],
    ['submitted', 'approved', '审核'],
    ['approved', 'cleared', '放行'],
  ])('%s moves to %s through "%s"', (state, target, label) => {
    expect(customsStep(state)).toMatchObject({ target, label });
  });
  it.each(['cleared', 'unknown', '', null, 'toString'])('%j has no forward step', (state) => {
    expect(customsStep(state)).toBeNull();
  });
});

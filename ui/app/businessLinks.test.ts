import { describe, expect, it } from 'vitest';
import { businessLinkPath } from './businessLinks';

const long = 'x'.repeat(257);

describe('business links', () => {
  it.each([
    ['corvex-supply://business?view=replenishment', '/business?view=replenishment'],
    [
      'corvex-supply://business?sku=A%201&view=inventory&shopId=s1&extra=1&from=2026-01-01&to=2026-01-31',
      '/business?view=inventory&shopId=s1&sku=A+1&from=2026-01-01&to=2026-01-31',
    ],
    ['corvex-supply://business?view=inventory&from=2026-02-01&to=2026-02-01', '/business?view=inventory&from=2026-02-01&to=2026-02-01'],
    [`corvex-supply://business?view=inventory&asin=${'a'.repeat(256)}`, `/business?view=inventory&asin=${'a'.repeat(256)}`],
  ])('accepts %s', (link, path) => {
    expect(businessLinkPath(link)).toBe(path);
  });

  it.each([
    ['from later than to', 'corvex-supply://business?view=inventory&from=2026-02-02&to=2026-02-01'],
    ['another view', 'corvex-supply://business?view=orders'],
    ['no view', 'corvex-supply://business?sku=1'],
    ['a port', 'corvex-supply://business:8080?view=inventory'],
    ['a path (slash after the host)', 'corvex-supply://business/?view=inventory'],
    ['a longer path', 'corvex-supply://business/x?view=inventory'],
    ['a user', 'corvex-supply://me@business?view=inventory'],
    ['a password', 'corvex-supply://me:pw@business?view=inventory'],
    ['a fragment', 'corvex-supply://business?view=inventory#x'],
    ['an empty fragment', 'corvex-supply://business?view=inventory#'],
    ['another scheme', 'corvex-launcher://business?view=inventory'],
    ['another host', 'corvex-supply://sso?view=inventory'],
    ['a bad date', 'corvex-supply://business?view=inventory&from=2026-1-01'],
    ['a control character', 'corvex-supply://business?view=inventory&sku=a%0Ab'],
    ['DEL', 'corvex-supply://business?view=inventory&sku=a%7Fb'],
    ['a value over 256 characters', `corvex-supply://business?view=inventory&sku=${long}`],
    ['not a URL', 'business?view=inventory'],
  ])('rejects %s', (_name, link) => {
    expect(businessLinkPath(link)).toBeNull();
  });
});

import { describe, expect, it } from 'vitest';
import { createQueryClient, queryRetry, queryRetryDelay } from './queryClient';

describe('query cache', () => {
  it('repeats a failed read up to three more times', () => {
    expect([0, 1, 2, 3, 4].map(queryRetry)).toEqual([true, true, true, false, false]);
  });

  it('waits min(1000 × 2^n, 30000) ms before attempt n', () => {
    expect([0, 1, 2, 3, 4, 5, 10].map(queryRetryDelay)).toEqual([1000, 2000, 4000, 8000, 16000, 30000, 30000]);
  });

  it('uses the rule for reads, rereads on focus, and never repeats changes', () => {
    const d = createQueryClient().getDefaultOptions();
    expect(d.queries?.retry).toBe(queryRetry);
    expect(d.queries?.retryDelay).toBe(queryRetryDelay);
    expect(d.queries?.refetchOnWindowFocus).toBe(true);
    expect(d.mutations?.retry).toBe(false);
  });
});

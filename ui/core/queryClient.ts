// The UI's query cache: reads are repeated up to three more times with a doubling wait (1 s, 2 s,
// 4 s, at most 30 s) and reread when the window regains focus; changes are never repeated.
import { QueryClient } from '@tanstack/react-query';

export const kQueryRetries = 3;

export function queryRetry(failureCount: number): boolean {
  return failureCount < kQueryRetries;
}

export function queryRetryDelay(attempt: number): number {
  return Math.min(1000 * 2 ** attempt, 30_000);
}

export function createQueryClient(): QueryClient {
  return new QueryClient({
    defaultOptions: {
      queries: { retry: queryRetry, retryDelay: queryRetryDelay, refetchOnWindowFocus: true },
      mutations: { retry: false },
    },
  });
}

// When a failed request is sent again, and after how long. The host's sync runs follow the same
// rule; both sides are checked against the cases in contract/retry-rule.json.

export type NetworkError =
  'refused' | 'reset' | 'timeout' | 'answer-lost' | 'unreachable' | 'other';

export type RequestFailure =
  | { kind: 'network'; error: NetworkError }
  | { kind: 'status'; status: number; retryAfter?: string }
  | { kind: 'refused' }
  | { kind: 'unreadable' };

export type RetryDecision = { retry: false } | { retry: true; waitMs: number; reason: string };

export const MOST_ATTEMPTS = 5;
export const FIRST_WAIT_MS = 1000;
export const LONGEST_BACKOFF_MS = 60_000;
// Each backoff wait is spread by up to this share either way, so that uploads that failed
// together do not all come back at the same moment.
export const JITTER = 0.25;
export const LONGEST_RETRY_AFTER_MS = 600_000;

const NETWORK_REASONS: Record<NetworkError, string | null> = {
  refused: 'connection refused',
  reset: 'connection reset',
  timeout: 'timed out',
  'answer-lost': 'the answer was lost',
  unreachable: 'the service could not be reached',
  other: null,
};

export function transientStatus(status: number): boolean {
  return (status >= 500 && status <= 599) || status === 408 || status === 429;
}

// The wait a Retry-After value asks for: whole seconds or an HTTP date; null when it is neither.
export function retryAfterMs(value: string, now: number): number | null {
  const text = value.trim();
  if (/^\d+$/.test(text)) return Number(text) * 1000;
  if (!/[A-Za-z]/.test(text)) return null;
  const at = Date.parse(text);
  return Number.isNaN(at) ? null : Math.max(0, at - now);
}

function backoffMs(attempt: number, random: number): number {
  const base = FIRST_WAIT_MS * 2 ** (attempt - 1);
  return Math.min(LONGEST_BACKOFF_MS, Math.round(base * (1 - JITTER + 2 * JITTER * random)));
}

// `attempt` is the attempt that just failed, from 1; `random` a draw in [0, 1); `now` the time of
// the failure in milliseconds since the epoch.
export function decideRetry(
  failure: RequestFailure,
  attempt: number,
  random: number = Math.random(),
  now: number = Date.now(),
): RetryDecision {
  if (attempt >= MOST_ATTEMPTS) return { retry: false };
  if (failure.kind === 'network') {
    const reason = NETWORK_REASONS[failure.error];
    return reason === null
      ? { retry: false }
      : { retry: true, waitMs: backoffMs(attempt, random), reason };
  }
  if (failure.kind !== 'status' || !transientStatus(failure.status)) return { retry: false };
  const reason = `HTTP ${failure.status}`;
  const asked =
    (failure.status === 429 || failure.status === 503) && failure.retryAfter !== undefined
      ? retryAfterMs(failure.retryAfter, now)
      : null;
  const waitMs =
    asked === null ? backoffMs(attempt, random) : Math.min(asked, LONGEST_RETRY_AFTER_MS);
  return { retry: true, waitMs, reason };
}

// Whole seconds, halves up, as the log line shows them.
export function waitSeconds(waitMs: number): number {
  return Math.floor(waitMs / 1000 + 0.5);
}

export function retryLine(name: string, decision: { waitMs: number; reason: string }): string {
  return `Retrying ${name} in ${waitSeconds(decision.waitMs)} s (${decision.reason})`;
}

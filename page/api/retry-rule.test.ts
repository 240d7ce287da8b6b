import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import {
  FIRST_WAIT_MS,
  JITTER,
  LONGEST_BACKOFF_MS,
  LONGEST_RETRY_AFTER_MS,
  MOST_ATTEMPTS,
  type RequestFailure,
  decideRetry,
  retryLine,
  waitSeconds,
} from './retry-rule';

type RuleCase = {
  name: string;
  failure: RequestFailure;
  attempt: number;
  random: number;
  now?: string;
  expect: { retry: boolean; waitMs?: number; seconds?: number; reason?: string };
};
type RuleFile = {
  mostAttempts: number;
  firstWaitMs: number;
  longestBackoffMs: number;
  jitter: number;
  longestRetryAfterMs: number;
  cases: RuleCase[];
};

const rulePath = join(dirname(fileURLToPath(import.meta.url)), '../../contract/retry-rule.json');
const rule = JSON.parse(readFileSync(rulePath, 'utf8')) as RuleFile;

describe('the retry rule', () => {
  it('has the limits the rule file gives', () => {
    expect([
      MOST_ATTEMPTS,
      FIRST_WAIT_MS,
      LONGEST_BACKOFF_MS,
      JITTER,
      LONGEST_RETRY_AFTER_MS,
    ]).toEqual([
      rule.mostAttempts,
      rule.firstWaitMs,
      rule.longestBackoffMs,
      rule.jitter,
      rule.longestRetryAfterMs,
    ]);
  });

  it.each(rule.cases)('$name', ({ failure, attempt, random, now, expect: expected }) => {
    const at = now === undefined ? Date.parse('Sun, 03 Jan 2027 14:00:00 GMT') : Date.parse(now);
    const decision = decideRetry(failure, attempt, random, at);
    if (!expected.retry) {
      expect(decision).toEqual({ retry: false });
      return;
    }
    expect(decision).toEqual({ retry: true, waitMs: expected.waitMs, reason: expected.reason });
    if (decision.retry) {
      expect(waitSeconds(decision.waitMs)).toBe(expected.seconds);
      expect(retryLine('a b.png', decision)).toBe(
        `Retrying a b.png in ${expected.seconds} s (${expected.reason})`,
      );
    }
  });
});

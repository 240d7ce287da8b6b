import { describe, expect, it } from 'vitest';
import { localTimeTexts } from './local-time';

const DATES = [
  new Date(2026, 0, 1, 0, 0, 0),
  new Date(2026, 2, 4, 9, 5, 7),
  new Date(2026, 11, 31, 12, 30, 59),
  new Date(2026, 6, 15, 23, 59, 1),
];

describe('local time texts', () => {
  it.each([undefined, 'en-US', 'de-DE', 'ja-JP', 'ar-EG'])(
    'are what toLocaleTimeString and toLocaleString write (%s)',
    (locale) => {
      const texts = localTimeTexts(locale);
      for (const date of DATES) {
        expect(texts.timeOfDay(date)).toBe(date.toLocaleTimeString(locale));
        expect(texts.dateTime(date)).toBe(date.toLocaleString(locale));
      }
    },
  );

  it('give each second its own time of day, however the calls follow each other', () => {
    const texts = localTimeTexts('en-US');
    const date = (ms: number) => new Date(2026, 2, 4, 9, 5, 7, ms);
    for (const ms of [0, 999, 1000, 999, -1, 2500]) {
      expect(texts.timeOfDay(date(ms))).toBe(date(ms).toLocaleTimeString('en-US'));
    }
  });
});

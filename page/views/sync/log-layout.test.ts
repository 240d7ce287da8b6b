import { describe, expect, it } from 'vitest';
import { LogLayout } from './log-layout';

const ROW = 18;
const lines = (...lengths: number[]) => lengths.map((length) => 'x'.repeat(length));

describe('log layout', () => {
  it('reckons a line not drawn yet from its length: 100 characters of 7 px wrap at 300 px', () => {
    const layout = new LogLayout(ROW);
    const log = lines(10, 100, 43);
    layout.update(log, log.length, 0);
    layout.setMeasure(300, 7);
    // 70 px, 700 px (three rows), 301 px (two rows).
    expect([0, 1, 2, 3].map((index) => layout.offsetOf(index))).toEqual([0, 18, 72, 108]);
    expect(layout.indexAt(17)).toBe(0);
    expect(layout.indexAt(18)).toBe(1);
    expect(layout.indexAt(71)).toBe(1);
    expect(layout.indexAt(1000)).toBe(2);
  });

  it('keeps a drawn line’s height, also after the front of the log is trimmed', () => {
    const layout = new LogLayout(ROW);
    const log = lines(5, 5, 5, 5);
    layout.update(log, 4, 0);
    layout.setMeasure(300, 7);
    expect(layout.setHeight(2, 54)).toBe(true);
    expect(layout.setHeight(2, 54)).toBe(false);
    expect(layout.totalHeight()).toBe(18 * 3 + 54);
    // Two lines dropped: the measured one is now the first but one.
    const trimmed = log.slice(2);
    layout.update(trimmed, 2, 2);
    expect(layout.offsetOf(1)).toBe(54);
    expect(layout.totalHeight()).toBe(54 + 18);
  });

  it.each([
    ['a new run', () => lines(5, 5)],
    ['a narrower box', null],
  ])('measures again after %s', (_name, next) => {
    const layout = new LogLayout(ROW);
    const log = lines(5, 5);
    layout.update(log, 2, 0);
    layout.setMeasure(300, 7);
    layout.setHeight(0, 90);
    if (next) {
      const fresh = next();
      layout.update(fresh, fresh.length, 0);
    } else {
      expect(layout.setMeasure(200, 7)).toBe(true);
    }
    expect(layout.offsetOf(1)).toBe(18);
  });

  it('counts every line as one row where nothing is laid out', () => {
    const layout = new LogLayout(ROW);
    const log = lines(500, 3);
    layout.update(log, 2, 0);
    layout.setMeasure(0, 0);
    expect(layout.totalHeight()).toBe(36);
  });

  it('keeps up with a log that grows in the same array', () => {
    const layout = new LogLayout(ROW);
    const log = lines(1);
    layout.update(log, 1, 0);
    expect(layout.totalHeight()).toBe(18);
    for (let i = 0; i < 100; i += 1) log.push('y');
    layout.update(log, log.length, 0);
    expect(layout.totalHeight()).toBe(18 * 101);
    expect(layout.indexAt(18 * 50 + 1)).toBe(50);
  });
});

import { describe, expect, it } from 'vitest';
import { createSpeedMeter } from './speed-meter';

function clock() {
  let time = 0;
  return { now: () => time, advance: (ms: number) => (time += ms) };
}

describe('createSpeedMeter', () => {
  const MB = 1024 * 1024;

  it('knows no speed before half a second has passed', () => {
    const c = clock();
    const meter = createSpeedMeter(10 * MB, c.now);
    c.advance(200);
    expect(meter.report(20)).toBeNull();
    c.advance(200);
    expect(meter.report(40)).toBeNull();
  });

  it('gives the steady rate of a steady transfer', () => {
    const c = clock();
    const meter = createSpeedMeter(10 * MB, c.now);
    let speed: number | null = null;
    for (let percent = 10; percent <= 100; percent += 10) {
      c.advance(250); // 1 MB every 250 ms
      speed = meter.report(percent);
    }
    expect(speed).toBeCloseTo(4 * MB);
  });

  it('falls gradually, not to zero, when the transfer stalls', () => {
    const c = clock();
    const meter = createSpeedMeter(10 * MB, c.now);
    c.advance(500);
    meter.report(10);
    c.advance(500);
    const stalled = meter.report(10);
    expect(stalled).toBeGreaterThan(0);
    expect(stalled).toBeLessThan(2 * MB);
  });
});

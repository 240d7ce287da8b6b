// Transfer speed from percentage reports: bytes are estimated as percent × size, measured over
// windows of at least half a second and smoothed so the figure does not jump between reports.

const MIN_WINDOW_MS = 500;
const SMOOTHING = 0.3;

export interface SpeedMeter {
  // Bytes per second, or null until a first window has passed.
  report(percent: number): number | null;
}

export function createSpeedMeter(
  totalBytes: number,
  now: () => number = () => performance.now(),
): SpeedMeter {
  let windowStart = now();
  let windowBytes = 0;
  let smoothed: number | null = null;
  return {
    report(percent) {
      const time = now();
      const bytes = (percent / 100) * totalBytes;
      const elapsed = time - windowStart;
      if (elapsed >= MIN_WINDOW_MS) {
        const rate = (Math.max(0, bytes - windowBytes) * 1000) / elapsed;
        smoothed = smoothed === null ? rate : SMOOTHING * rate + (1 - SMOOTHING) * smoothed;
        windowStart = time;
        windowBytes = bytes;
      }
      return smoothed;
    },
  };
}

const UNITS = ['KB', 'MB', 'GB'];

/**
 * Byte count in 1024-based units with one decimal, as the service shows it ("12 B", "3.4 KB").
 * @param {number} bytes
 */
export function formatSize(bytes) {
  if (bytes < 1024) return `${bytes} B`;
  let value = bytes / 1024;
  let unit = 0;
  while (value >= 1024 && unit < UNITS.length - 1) {
    value /= 1024;
    unit += 1;
  }
  return `${value.toFixed(1)} ${UNITS[unit]}`;
}

/**
 * A whole number from a query value, or the fallback when it is missing or not a positive integer;
 * capped so a stray value cannot ask for an unbounded page.
 * @param {string | null} text
 * @param {number} fallback
 * @param {number} max
 */
export function positiveInt(text, fallback, max) {
  if (text === null || !/^\d+$/.test(text)) return fallback;
  const value = Number(text);
  if (value < 1) return fallback;
  return Math.min(value, max);
}

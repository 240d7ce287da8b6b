import type { ReadonlySignal } from '@preact/signals';

// How often a view redraws from a running sync at most. Each file changes the state several times,
// and drawing every change costs the web view more than the upload itself; nobody reads faster.
export const CALM_INTERVAL_MS = 200;

// Hands the source's changes from `shown` on to apply: the first change after a quiet spell at
// once, later ones at most once per interval, always the latest value. The returned function stops
// it.
export function followCalmly<T>(
  source: ReadonlySignal<T>,
  shown: T,
  apply: (value: T) => void,
  intervalMs = CALM_INTERVAL_MS,
): () => void {
  let timer: ReturnType<typeof setTimeout> | null = null;
  let lastApplied = -Infinity;
  const applyLatest = () => {
    timer = null;
    lastApplied = performance.now();
    shown = source.peek();
    apply(shown);
  };
  const stop = source.subscribe((value) => {
    if (value === shown || timer !== null) return;
    const wait = lastApplied + intervalMs - performance.now();
    if (wait <= 0) applyLatest();
    else timer = setTimeout(applyLatest, wait);
  });
  return () => {
    stop();
    if (timer !== null) clearTimeout(timer);
  };
}

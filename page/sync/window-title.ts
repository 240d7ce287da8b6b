import type { ReadonlySignal } from '@preact/signals';
import { followCalmly } from './calm';
import type { RunProgress } from './types';

export function progressTitle(base: string, runs: Iterable<RunProgress>): string {
  let done = 0;
  let failed = 0;
  let total = 0;
  for (const run of runs) {
    done += run.uploaded + run.failed;
    failed += run.failed;
    total += run.total;
  }
  const counts = total > 0 ? ` ${done}/${total}` : '';
  const failures = failed > 0 ? ` (${failed} failed)` : '';
  return `Syncing${counts}${failures} – ${base}`;
}

// The host's window title follows the document's, so a run's numbers show on the window while
// the page's own title comes back when the last run ends.
export function followRunsInTitle(
  running: ReadonlySignal<ReadonlyMap<string, RunProgress>>,
  doc: Document,
): () => void {
  let base: string | null = null;
  const show = (runs: ReadonlyMap<string, RunProgress>) => {
    if (runs.size === 0) {
      if (base !== null) doc.title = base;
      base = null;
      return;
    }
    base ??= doc.title;
    doc.title = progressTitle(base, runs.values());
  };
  show(running.peek());
  return followCalmly(running, running.peek(), show);
}

import type { ReadonlySignal } from '@preact/signals';
import type { RunProgress } from './types';

export const SYNC_CLOSE_QUESTION = 'A sync is running. Quit anyway?';

// While any run of this page goes on, closing the window asks first; the host hears only when
// that changes. A host that cannot be told leaves the window closing as before.
export function askBeforeClosingWhileRunning(
  running: ReadonlySignal<ReadonlyMap<string, RunProgress>>,
  setQuestion: (question: string | null) => Promise<unknown>,
): () => void {
  let asking = false;
  return running.subscribe((runs) => {
    const wanted = runs.size > 0;
    if (wanted === asking) return;
    asking = wanted;
    setQuestion(wanted ? SYNC_CLOSE_QUESTION : null).catch(() => undefined);
  });
}

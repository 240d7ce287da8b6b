// What the desktop's tray tells the page: the program's own items ("Sync all jobs now", "Upload
// from clipboard") and the items the page put there. One call stays open with the host and is
// answered as soon as something happens, so nothing polls.
import type { AnswerOf } from './invoke';

export type TrayEvent = AnswerOf<'tray:next_events'>[number];

export interface TrayEventDeps {
  next: () => Promise<readonly TrayEvent[]>;
  // Resolves after `ms` milliseconds.
  pause: (ms: number) => Promise<void>;
}

// A host that cannot carry tray events (no such command, or not for this page) is never asked
// again; any other failure (the window closing, say) is retried after a pause.
const RETRY_MS = 1000;
const FOR_GOOD = / not (supported|allowed)$|^Command .* not found$/;

export function followTrayEvents(
  deps: TrayEventDeps,
  handle: (event: TrayEvent) => void,
): () => void {
  let stopped = false;
  const loop = async () => {
    while (!stopped) {
      let events: readonly TrayEvent[];
      try {
        events = await deps.next();
      } catch (failure) {
        if (FOR_GOOD.test(String(failure))) return;
        await deps.pause(RETRY_MS);
        continue;
      }
      for (const event of events) {
        if (stopped) return;
        try {
          handle(event);
        } catch {
          // One listener's fault must not end the tray's events for the rest of the page.
        }
      }
    }
  };
  void loop();
  return () => {
    stopped = true;
  };
}

// The page's own tray items: listeners by item id.
export function trayItemListeners(): {
  listen: (id: string, listener: () => void) => () => void;
  handle: (event: TrayEvent) => boolean;
} {
  const listeners = new Map<string, Set<() => void>>();
  return {
    listen(id, listener) {
      const set = listeners.get(id) ?? new Set();
      set.add(listener);
      listeners.set(id, set);
      return () => set.delete(listener);
    },
    handle(event) {
      if (event.event !== 'tray:item' || event.id === undefined) return false;
      for (const listener of listeners.get(event.id) ?? []) listener();
      return true;
    },
  };
}

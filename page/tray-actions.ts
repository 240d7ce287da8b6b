// The tray's items, carried out in the page: the program's own ("Sync all jobs now", "Upload
// from clipboard") and those the page put there (`onTrayItem`).
import { invoke } from './bridge';
import { followTrayEvents, trayItemListeners, type TrayEvent } from './bridge/tray-events';
import { navigate } from './router';
import type { Stores } from './stores/context';
import { syncAllJobs } from './sync/sync-all';

const items = trayItemListeners();

export const TRAY_ITEM_EVENT = 'tavrin-tray-item';

// Calls `listener` whenever the page's tray item `id` is clicked; the returned function stops it.
export const onTrayItem = items.listen;

export function handleTrayEvent(stores: Stores, event: TrayEvent): void {
  switch (event.event) {
    case 'tray:sync_all':
      syncAllJobs(stores.syncJobs, stores.auth.token.peek());
      return;
    case 'tray:upload_clipboard':
      // The host has shown the window; the Upload view takes a pasted image (Ctrl+V).
      navigate('/');
      return;
    case 'tray:item':
      items.handle(event);
      // Also as a DOM event, for page code that listens without importing this module.
      window.dispatchEvent(new CustomEvent(TRAY_ITEM_EVENT, { detail: { id: event.id } }));
      return;
  }
}

export function followTrayInPage(stores: Stores): () => void {
  return followTrayEvents(
    {
      next: () => invoke('tray:next_events'),
      pause: (ms) => new Promise((resolve) => window.setTimeout(resolve, ms)),
    },
    (event) => handleTrayEvent(stores, event),
  );
}

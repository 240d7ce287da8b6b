// The page's location as a signal, changed through the history interface so that moving between
// views never reloads the page.
import { signal, type ReadonlySignal } from '@preact/signals';

export interface PageLocation {
  path: string;
  search: string;
}

function readLocation(): PageLocation {
  return { path: window.location.pathname, search: window.location.search };
}

const current = signal<PageLocation>(readLocation());

export const pageLocation: ReadonlySignal<PageLocation> = current;

function refresh(): void {
  const next = readLocation();
  const previous = current.value;
  if (next.path !== previous.path || next.search !== previous.search) current.value = next;
}

export function navigate(to: string, options: { replace?: boolean } = {}): void {
  if (options.replace) window.history.replaceState(null, '', to);
  else window.history.pushState(null, '', to);
  refresh();
}

function inPageTarget(event: MouseEvent): HTMLAnchorElement | null {
  if (event.defaultPrevented || event.button !== 0) return null;
  if (event.metaKey || event.ctrlKey || event.shiftKey || event.altKey) return null;
  const start = event.target instanceof Element ? event.target : null;
  const anchor = start?.closest('a');
  if (!anchor || !anchor.hasAttribute('href') || anchor.hasAttribute('download')) return null;
  const target = anchor.getAttribute('target');
  if (target && target !== '_self') return null;
  const url = new URL(anchor.href, window.location.href);
  return url.origin === window.location.origin ? anchor : null;
}

function onDocumentClick(event: MouseEvent): void {
  const anchor = inPageTarget(event);
  if (!anchor) return;
  event.preventDefault();
  const url = new URL(anchor.href, window.location.href);
  const to = url.pathname + url.search + url.hash;
  if (to !== window.location.pathname + window.location.search + window.location.hash) navigate(to);
}

// Follows back/forward and turns clicks on same-origin links into history entries. Returns the
// function that stops it.
export function startRouter(): () => void {
  refresh();
  window.addEventListener('popstate', refresh);
  document.addEventListener('click', onDocumentClick);
  return () => {
    window.removeEventListener('popstate', refresh);
    document.removeEventListener('click', onDocumentClick);
  };
}

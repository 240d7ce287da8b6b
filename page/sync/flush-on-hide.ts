// Pending writes must land before the page may be discarded: on hiding and on unloading.
export function flushWhenHidden(flush: () => void, win: Window, doc: Document): () => void {
  const onVisibility = () => {
    if (doc.visibilityState === 'hidden') flush();
  };
  win.addEventListener('pagehide', flush);
  doc.addEventListener('visibilitychange', onVisibility);
  return () => {
    win.removeEventListener('pagehide', flush);
    doc.removeEventListener('visibilitychange', onVisibility);
  };
}

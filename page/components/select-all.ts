// Ctrl+A (Cmd+A) selects the text of the field that has the focus. Elsewhere the web view would
// select every label, button and heading of the window at once, which no desktop program does.
function isTextField(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (target.isContentEditable) return true;
  if (target instanceof HTMLTextAreaElement) return true;
  return (
    target instanceof HTMLInputElement && target.type !== 'checkbox' && target.type !== 'radio'
  );
}

export function isSelectAllOutsideFields(event: KeyboardEvent): boolean {
  return (
    (event.ctrlKey || event.metaKey) &&
    !event.altKey &&
    event.key.toLowerCase() === 'a' &&
    !isTextField(event.target)
  );
}

// Keeps Ctrl+A to text fields for as long as the returned function is not called.
export function keepSelectAllInFields(target: Document): () => void {
  const onKey = (event: KeyboardEvent) => {
    if (isSelectAllOutsideFields(event)) event.preventDefault();
  };
  target.addEventListener('keydown', onKey);
  return () => target.removeEventListener('keydown', onKey);
}

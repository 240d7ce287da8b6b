import type { ComponentChildren } from 'preact';
import { useEffect, useRef } from 'preact/hooks';
import './dialog-frame.css';

// Escape closes the dialog wherever the focus is, as "×" does.
function useEscapeCloses(onClose: () => void) {
  const close = useRef(onClose);
  close.current = onClose;
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape' || event.defaultPrevented) return;
      event.preventDefault();
      close.current();
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, []);
}

// A modal panel over the darkened window with its title and a "×" that closes it; a click
// outside the panel does nothing.
export function DialogFrame(props: {
  title: string;
  titleId: string;
  testId: string;
  closeTestId: string;
  onClose: () => void;
  children: ComponentChildren;
}) {
  useEscapeCloses(props.onClose);
  return (
    <div class="modal-backdrop">
      <div
        class="dialog"
        role="dialog"
        aria-modal="true"
        aria-labelledby={props.titleId}
        data-testid={props.testId}
      >
        <div class="dialog-title-row">
          <h2 id={props.titleId} class="dialog-title">
            {props.title}
          </h2>
          <button
            type="button"
            class="dialog-close"
            aria-label="Close"
            onClick={props.onClose}
            data-testid={props.closeTestId}
          >
            ×
          </button>
        </div>
        {props.children}
      </div>
    </div>
  );
}

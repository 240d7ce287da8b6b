import type { JSX } from 'preact';
import { useRef } from 'preact/hooks';

// Longer than the desktop's double-click time (400 ms by default).
export const ARRIVAL_PAUSE_MS = 600;

type ButtonProps = Omit<JSX.HTMLAttributes<HTMLButtonElement>, 'onClick'> & {
  onClick(event: MouseEvent): void;
};

// A button that comes into view where another one was (Stop in place of Sync Now) takes no click
// for a moment after it appears: the second click of a double click on the button before it is
// not meant for it. The click that it does not take goes nowhere else either.
export function ArrivingButton({ onClick, ...props }: ButtonProps) {
  const shownAt = useRef(Date.now());
  return (
    <button
      type="button"
      {...props}
      onClick={(event) => {
        if (Date.now() - shownAt.current < ARRIVAL_PAUSE_MS) {
          event.stopPropagation();
          return;
        }
        onClick(event);
      }}
    />
  );
}

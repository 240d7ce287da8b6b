import { useEffect, useRef, useState } from 'preact/hooks';
import './copied-notice.css';

const COPIED_NOTICE_MS = 1500;

// A short "Copied" after a successful copy; a later copy restarts its time.
export function useCopiedNotice(): [boolean, () => void] {
  const [shown, setShown] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout>>();
  useEffect(() => () => clearTimeout(timer.current), []);
  const show = () => {
    clearTimeout(timer.current);
    setShown(true);
    timer.current = setTimeout(() => setShown(false), COPIED_NOTICE_MS);
  };
  return [shown, show];
}

export function CopiedNotice() {
  return (
    <span class="copied-notice" role="status">
      Copied
    </span>
  );
}

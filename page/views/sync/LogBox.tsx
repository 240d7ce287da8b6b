import { useState } from 'preact/hooks';
import { oneLine, type LogSnapshot } from '../../sync/job-log';
import { logTone } from './log-tone';
import './log-box.css';

// Must match .sync-log-line and .sync-log in the style sheet.
const LINE_HEIGHT = 18;
const BOX_HEIGHT = 192;
// Lines drawn beyond each edge, so that fast scrolling shows no gap.
const OVERSCAN = 12;

// A run can log tens of thousands of lines: only those in view are in the document.
export function LogBox({ log }: { log: LogSnapshot }) {
  const { lines, length, dropped } = log;
  const [scrollTop, setScrollTop] = useState(0);
  const first = Math.max(0, Math.floor(scrollTop / LINE_HEIGHT) - OVERSCAN);
  const end = Math.min(length, Math.ceil((scrollTop + BOX_HEIGHT) / LINE_HEIGHT) + OVERSCAN);
  const shown: preact.JSX.Element[] = [];
  for (let index = first; index < end; index += 1) {
    const line = oneLine(lines[index] ?? '');
    shown.push(
      <div key={index} class={`sync-log-line tone-${logTone(line)}`} data-testid="sync-log-line">
        {line}
      </div>,
    );
  }
  return (
    <>
      {dropped > 0 && (
        <div class="sync-log-dropped" data-testid="sync-log-dropped">
          {`${dropped} older lines were dropped`}
        </div>
      )}
      <div
        class="sync-log"
        data-testid="sync-log"
        onScroll={(event) => setScrollTop(event.currentTarget.scrollTop)}
      >
        <div class="sync-log-sheet" style={{ height: `${length * LINE_HEIGHT}px` }}>
          <div style={{ transform: `translateY(${first * LINE_HEIGHT}px)` }}>{shown}</div>
        </div>
      </div>
    </>
  );
}

import { useLayoutEffect, useRef, useState } from 'preact/hooks';
import { oneLine, type LogSnapshot } from '../../sync/job-log';
import { logTone } from './log-tone';
import { LogLayout } from './log-layout';
import './log-box.css';

// Must match .sync-log-line and .sync-log in the style sheet.
const LINE_HEIGHT = 18;
const BOX_HEIGHT = 192;
// Pixels drawn beyond each edge, so that fast scrolling shows no gap.
const OVERSCAN = 12 * LINE_HEIGHT;
// How close to the end counts as "at the end" (rounding of fractional scroll positions).
const END_SLACK = 4;

// The width a character of the log's type takes, from a probe of ten of them; 0 where nothing is
// laid out (tests without a layout engine), which counts every line as one row.
function charWidthOf(probe: HTMLElement | null): number {
  return probe ? probe.getBoundingClientRect().width / 10 : 0;
}

// The width lines wrap at: the box's inner width without its padding and scroll bar.
function contentWidthOf(element: HTMLElement): number {
  const style = getComputedStyle(element);
  const padding = (parseFloat(style.paddingLeft) || 0) + (parseFloat(style.paddingRight) || 0);
  return Math.max(0, element.clientWidth - padding);
}

// A run can log tens of thousands of lines: only those in view are in the document. Long lines
// wrap, so a line is as many rows high as it needs; lines not drawn yet are reckoned from their
// length until drawn. While `follow` holds (a run is under way), the box keeps its end in view
// until the user scrolls up, and takes it up again once they scroll back to the end.
export function LogBox({ log, follow = false }: { log: LogSnapshot; follow?: boolean }) {
  const { lines, length, dropped } = log;
  const box = useRef<HTMLDivElement>(null);
  const probe = useRef<HTMLSpanElement>(null);
  const shownLines = useRef<HTMLDivElement>(null);
  const layout = useRef(new LogLayout(LINE_HEIGHT));
  const atEnd = useRef(true);
  const [scrollTop, setScrollTop] = useState(0);
  const [, redraw] = useState(0);

  // A new run's log starts at its end again, wherever the user had scrolled the last one.
  const shownLength = useRef(length);
  if (length < shownLength.current && dropped === 0) atEnd.current = true;
  shownLength.current = length;

  const rows = layout.current;
  rows.update(lines, length, dropped);
  const total = rows.totalHeight();
  const following = follow && atEnd.current;
  const viewTop = following ? Math.max(0, total - BOX_HEIGHT) : scrollTop;
  const first = rows.indexAt(viewTop - OVERSCAN);
  const end = Math.min(length, rows.indexAt(viewTop + BOX_HEIGHT + OVERSCAN) + 1);
  const shown: preact.JSX.Element[] = [];
  for (let index = first; index < end; index += 1) {
    const line = oneLine(lines[index] ?? '');
    shown.push(
      <div
        key={dropped + index}
        class={`sync-log-line tone-${logTone(line)}`}
        data-testid="sync-log-line"
        data-index={index}
      >
        {line}
      </div>,
    );
  }

  // Keeps the drawn lines' real heights, and the end in view while following.
  useLayoutEffect(() => {
    const element = box.current;
    if (!element) return;
    let changed = rows.setMeasure(contentWidthOf(element), charWidthOf(probe.current));
    for (const child of shownLines.current?.children ?? []) {
      const index = Number((child as HTMLElement).dataset.index);
      const height = child.getBoundingClientRect().height;
      if (height > 0 && rows.setHeight(index, height)) changed = true;
    }
    if (changed) redraw((count) => count + 1);
    else if (follow && atEnd.current) element.scrollTop = element.scrollHeight;
  });

  // A box that changes width (the window resized) re-wraps its lines.
  useLayoutEffect(() => {
    const element = box.current;
    if (!element || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => redraw((count) => count + 1));
    observer.observe(element);
    return () => observer.disconnect();
  }, []);

  return (
    <>
      {dropped > 0 && (
        <div class="sync-log-dropped" data-testid="sync-log-dropped">
          {`${dropped} older lines were dropped`}
        </div>
      )}
      <div
        ref={box}
        class="sync-log"
        data-testid="sync-log"
        data-lines={length}
        onScroll={(event) => {
          const element = event.currentTarget;
          atEnd.current =
            element.scrollTop + element.clientHeight >= element.scrollHeight - END_SLACK;
          setScrollTop(element.scrollTop);
        }}
      >
        <span ref={probe} class="sync-log-probe" aria-hidden="true">
          0000000000
        </span>
        <div class="sync-log-sheet" style={{ height: `${total}px` }}>
          <div ref={shownLines} style={{ transform: `translateY(${rows.offsetOf(first)}px)` }}>
            {shown}
          </div>
        </div>
      </div>
    </>
  );
}

import { signal, type ReadonlySignal } from '@preact/signals';

// Newest lines of a job's log that are kept in storage; older ones are only counted.
export const STORED_LOG_LINES = 500;

// One published state of a job's log. Only lines[0 .. length) belong to it: the array is shared
// with later states, which only append to it.
export interface LogSnapshot {
  readonly lines: readonly string[];
  readonly length: number;
  // Lines of the same run, before lines[0], that are no longer held.
  readonly dropped: number;
}

// A log entry is one line whatever its parts hold (a file name or a failure text with a line
// break in it, or a line stored before entries were kept to one): the log box draws each entry
// on a line of its own.
export function oneLine(message: string): string {
  // eslint-disable-next-line no-control-regex
  return message.replace(/[\u0000-\u001f\u007f]+/g, ' ');
}

export interface StoredLog {
  log: string[];
  logDropped: number;
}

// The log of one job. It holds the whole run while a view shows it, otherwise at most twice the
// stored bound, trimmed rarely so that each line costs the same.
export class JobLog {
  private lines: string[];
  private dropped: number;
  private readonly published;

  constructor(lines: string[] = [], dropped = 0) {
    this.lines = lines;
    this.dropped = dropped;
    this.published = signal<LogSnapshot>(this.snapshot());
  }

  get current(): ReadonlySignal<LogSnapshot> {
    return this.published;
  }

  append(line: string, keepAll: boolean): void {
    this.appendAll([line], keepAll);
  }

  // Lines that come at once become known at once: a run told of many files at a time adds their
  // lines in one go instead of publishing a state per line.
  appendAll(lines: readonly string[], keepAll: boolean): void {
    if (lines.length === 0) return;
    for (const line of lines) this.lines.push(line);
    if (!keepAll && this.lines.length >= 2 * STORED_LOG_LINES) this.trimToStored();
    this.publish();
  }

  clear(): void {
    this.lines = [];
    this.dropped = 0;
    this.publish();
  }

  trim(): void {
    if (this.lines.length <= STORED_LOG_LINES) return;
    this.trimToStored();
    this.publish();
  }

  stored(): StoredLog {
    const log = this.lines.slice(-STORED_LOG_LINES);
    return { log, logDropped: this.dropped + this.lines.length - log.length };
  }

  private trimToStored(): void {
    // A fresh array, so that snapshots already handed out keep their lines.
    const kept = this.lines.slice(-STORED_LOG_LINES);
    this.dropped += this.lines.length - kept.length;
    this.lines = kept;
  }

  private snapshot(): LogSnapshot {
    return { lines: this.lines, length: this.lines.length, dropped: this.dropped };
  }

  private publish(): void {
    this.published.value = this.snapshot();
  }
}

export type LogTone = 'error' | 'warning' | 'success' | 'plain';

// The line that ends a run (or its stop) and counts failures: "<n> failed" with n above 0.
const ENDED_WITH_FAILURES = /(?:^|\] )Sync (complete|stopped): \d+ uploaded, [1-9]\d* failed$/;

// Judged on the whole line, case-sensitively, errors first; a run that ended with failures ends
// in the warning colour rather than as a success.
export function logTone(line: string): LogTone {
  if (line.includes('Error') || line.includes('error')) return 'error';
  if (ENDED_WITH_FAILURES.test(line)) return 'warning';
  if (line.includes('Uploaded') || line.includes('complete')) return 'success';
  return 'plain';
}

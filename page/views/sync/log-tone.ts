export type LogTone = 'error' | 'success' | 'plain';

// Judged on the whole line, case-sensitively, errors first.
export function logTone(line: string): LogTone {
  if (line.includes('Error') || line.includes('error')) return 'error';
  if (line.includes('Uploaded') || line.includes('complete')) return 'success';
  return 'plain';
}

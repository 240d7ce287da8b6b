import { invokeCommand } from '../bridge';
import type { LocalFile } from './types';

export function scanFolder(path: string): Promise<LocalFile[]> {
  return invokeCommand<LocalFile[]>('scan_folder', { path });
}

const CANCELLED = 'Upload cancelled';

// The host answers with one number per byte. A command cannot be called back, so a stopped read
// is dropped when it arrives.
export async function readFileBytes(path: string, signal?: AbortSignal): Promise<Blob> {
  if (signal?.aborted) throw new Error(CANCELLED);
  const bytes = Uint8Array.from(await invokeCommand<number[]>('read_file', { path }));
  if (signal?.aborted) throw new Error(CANCELLED);
  return new Blob([bytes]);
}

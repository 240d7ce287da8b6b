import { invokeCommand } from '../bridge';
import type { LocalFile } from './types';

export function scanFolder(path: string): Promise<LocalFile[]> {
  return invokeCommand<LocalFile[]>('scan_folder', { path });
}

// The host answers with one number per byte.
export async function readFileBytes(path: string): Promise<Uint8Array<ArrayBuffer>> {
  return Uint8Array.from(await invokeCommand<number[]>('read_file', { path }));
}

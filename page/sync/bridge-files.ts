import { invokeCommand } from '../bridge';
import type { LocalFile } from './types';

export function scanFolder(path: string): Promise<LocalFile[]> {
  return invokeCommand<LocalFile[]>('scan_folder', { path });
}

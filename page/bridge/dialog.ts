import { invoke } from './core';

export interface OpenDialogOptions {
  directory?: boolean;
  multiple?: boolean;
  title?: string;
}

export function open(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
  if (typeof options === 'object') Object.freeze(options);
  return invoke<string | string[] | null>('dialog:open', { options });
}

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

export interface MessageOptions {
  title?: string;
  kind?: 'info' | 'warning' | 'error';
}

// Message boxes of the host: `message` resolves when the box is closed; `ask` (Yes/No) and
// `confirm` (OK/Cancel) resolve with the answer, false when the box is closed without one.
export const message = (text: string, options: MessageOptions = {}): Promise<null> =>
  invoke<null>('dialog:message', { message: text, ...options });
export const ask = (text: string, options: MessageOptions = {}): Promise<boolean> =>
  invoke<boolean>('dialog:ask', { message: text, ...options });
export const confirm = (text: string, options: MessageOptions = {}): Promise<boolean> =>
  invoke<boolean>('dialog:confirm', { message: text, ...options });

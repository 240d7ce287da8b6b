import { invoke } from './core';

// One choice of file types: extensions without the dot ("png"), or "*" for every file.
export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  directory?: boolean;
  multiple?: boolean;
  title?: string;
  filters?: DialogFilter[];
}

export interface SaveDialogOptions {
  title?: string;
  // A proposed file name, a path to one, or a folder (ending in "/") to start in.
  defaultPath?: string;
  filters?: DialogFilter[];
}

export function open(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
  if (typeof options === 'object') Object.freeze(options);
  return invoke<string | string[] | null>('dialog:open', { options });
}

// The chosen path, or null when the user cancels; an existing file is replaced only after the
// chooser has asked.
export function save(options: SaveDialogOptions = {}): Promise<string | null> {
  return invoke<string | null>('dialog:save', { options });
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

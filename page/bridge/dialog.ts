import { invoke, type AnswerOf, type ArgsOf } from './invoke';

// One choice of file types: extensions without the dot ("png"), or "*" for every file.
export type { DialogFilter } from './contract';

export type OpenDialogOptions = NonNullable<ArgsOf<'dialog:open'>['options']>;

// defaultPath: a proposed file name, a path to one, or a folder (ending in "/") to start in.
export type SaveDialogOptions = NonNullable<ArgsOf<'dialog:save'>['options']>;

export function open(options: OpenDialogOptions = {}): Promise<AnswerOf<'dialog:open'>> {
  if (typeof options === 'object') Object.freeze(options);
  return invoke('dialog:open', { options });
}

// The chosen path, or null when the user cancels; an existing file is replaced only after the
// chooser has asked.
export function save(options: SaveDialogOptions = {}): Promise<AnswerOf<'dialog:save'>> {
  return invoke('dialog:save', { options });
}

export type MessageOptions = Omit<ArgsOf<'dialog:message'>, 'message'>;

// Message boxes of the host: `message` resolves when the box is closed; `ask` (Yes/No) and
// `confirm` (OK/Cancel) resolve with the answer, false when the box is closed without one.
export const message = (text: string, options: MessageOptions = {}): Promise<null> =>
  invoke('dialog:message', { message: text, ...options });
export const ask = (text: string, options: MessageOptions = {}): Promise<boolean> =>
  invoke('dialog:ask', { message: text, ...options });
export const confirm = (text: string, options: MessageOptions = {}): Promise<boolean> =>
  invoke('dialog:confirm', { message: text, ...options });

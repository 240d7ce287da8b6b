import type { OpenDialogOptions } from '../../bridge/dialog';

export const FOLDER_CHOOSER: OpenDialogOptions = {
  directory: true,
  multiple: false,
  title: 'Select folder to sync',
};

// The chooser's answer as one path, or null when nothing was chosen.
export function chosenPath(answer: string | string[] | null): string | null {
  const path = Array.isArray(answer) ? answer[0] : answer;
  return path ? path : null;
}

// The last non-empty part of the path: "/home/user/Pictures/" gives "Pictures", "/" nothing.
export function folderNameOf(path: string): string {
  return (
    path
      .split('/')
      .filter((part) => part !== '')
      .at(-1) ?? ''
  );
}

// The display name once `path` is chosen: the folder's name, unless the user gave one. A name that
// an earlier choice filled in is the earlier folder's, not the user's, and follows the new choice.
export function nameAfterChoice(fields: { folder: string; name: string }, path: string): string {
  const givenByUser = fields.name !== '' && fields.name !== folderNameOf(fields.folder);
  return givenByUser ? fields.name : folderNameOf(path);
}

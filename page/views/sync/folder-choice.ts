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

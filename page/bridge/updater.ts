// The host's updater. Every call rejects with the host's text on failure (no key configured, no
// answer from the service, a package whose signature does not verify); a caller that checks in
// the background keeps such failures to itself.
import { invoke } from './core';

export interface Update {
  version: string;
  currentVersion: string;
  notes: string;
}

export interface Installed {
  // True when the program file was replaced (process:restart starts the new one); false when the
  // package went to the desktop's package installer.
  restartNeeded: boolean;
}

export const check = (): Promise<Update | null> => invoke<Update | null>('updater:check');
export const download = (): Promise<null> => invoke<null>('updater:download');
export const install = (): Promise<Installed> => invoke<Installed>('updater:install');
export const downloadAndInstall = (): Promise<Installed> =>
  invoke<Installed>('updater:download_and_install');

// The host's updater. Every call rejects with the host's text on failure (no key configured, no
// answer from the service, a package whose signature does not verify); a caller that checks in
// the background keeps such failures to itself.
import type { UpdateInstalled, UpdateOffer } from './contract';
import { invoke } from './invoke';

export type Update = UpdateOffer;

// restartNeeded: true when the program file was replaced (process:restart starts the new one);
// false when the package went to the desktop's package installer.
export type Installed = UpdateInstalled;

export const check = (): Promise<Update | null> => invoke('updater:check');
export const download = (): Promise<null> => invoke('updater:download');
export const install = (): Promise<Installed> => invoke('updater:install');
export const downloadAndInstall = (): Promise<Installed> => invoke('updater:download_and_install');

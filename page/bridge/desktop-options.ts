// How the program lives on the desktop: kept running in the tray when its window closes, and
// started with the session. Rejects with the host's text.
import type { AnswerOf } from './invoke';
import { invoke } from './index';

export type DesktopOptions = AnswerOf<'get_desktop_options'>;

export interface DesktopOptionsPort {
  get: () => Promise<DesktopOptions>;
  set: (wanted: { keepInTray: boolean; startAtLogin: boolean }) => Promise<DesktopOptions>;
}

export const bridgeDesktopOptions: DesktopOptionsPort = {
  get: () => invoke('get_desktop_options'),
  set: (wanted) => invoke('set_desktop_options', wanted),
};

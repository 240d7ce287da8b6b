// Ending or restarting the program. The promise may never settle: the window goes with the call.
import { invoke } from './core';

export const exit = (code = 0): Promise<null> => invoke<null>('process:exit', { code });
export const relaunch = (): Promise<null> => invoke<null>('process:restart');

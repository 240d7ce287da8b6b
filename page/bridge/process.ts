// Ending or restarting the program. The promise may never settle: the window goes with the call.
import { invoke } from './invoke';

export const exit = (code = 0): Promise<null> => invoke('process:exit', { code });
export const relaunch = (): Promise<null> => invoke('process:restart');

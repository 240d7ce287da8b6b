// What the host asks before its window closes: a text while closing would cut work short, or null.
import { invoke } from './invoke';

export const setCloseQuestion = (question: string | null): Promise<null> =>
  invoke('window:set_close_question', { question });

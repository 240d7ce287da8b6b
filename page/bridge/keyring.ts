// The session token in the desktop's keyring (the Secret Service), one item per account. Each call
// rejects with the host's text when there is no keyring to reach.
import type { TokenKeyring } from '../stores/token-keyring';
import { invoke } from './invoke';

export const bridgeKeyring: TokenKeyring = {
  get: (userId) => invoke('keyring:get', { userId }),
  set: async (userId, token) => {
    await invoke('keyring:set', { userId, token });
  },
  remove: async (userId) => {
    await invoke('keyring:delete', { userId });
  },
};

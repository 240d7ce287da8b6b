// The session token in the desktop's keyring (the Secret Service), one item per account. Each call
// rejects with the host's text when there is no keyring to reach.
import type { TokenKeyring } from '../stores/token-keyring';
import { invoke } from './core';

export const bridgeKeyring: TokenKeyring = {
  get: async (userId) => {
    const token = await invoke<unknown>('keyring:get', { userId });
    return typeof token === 'string' ? token : null;
  },
  set: async (userId, token) => {
    await invoke<null>('keyring:set', { userId, token });
  },
  remove: async (userId) => {
    await invoke<boolean>('keyring:delete', { userId });
  },
};

// A keyring in memory: `available` false makes every call reject, as with no Secret Service;
// `refusing` rejects as a Secret Service whose prompt was cancelled; `silent` never answers.
import { KEYRING_REFUSED } from '../stores/token-keyring';
import type { TokenKeyring } from '../stores/token-keyring';

export interface FakeKeyring extends TokenKeyring {
  items: Map<string, string>;
  available: boolean;
  refusing: boolean;
  silent: boolean;
  calls: string[];
}

export function fakeKeyring(items: Record<string, string> = {}, available = true): FakeKeyring {
  const keyring: FakeKeyring = {
    items: new Map(Object.entries(items)),
    available,
    refusing: false,
    silent: false,
    calls: [],
    get: (userId) => answer(`get ${userId}`, () => keyring.items.get(userId) ?? null),
    set: (userId, token) => answer(`set ${userId}`, () => void keyring.items.set(userId, token)),
    remove: (userId) => answer(`remove ${userId}`, () => void keyring.items.delete(userId)),
  };
  function answer<T>(call: string, work: () => T): Promise<T> {
    keyring.calls.push(call);
    if (keyring.silent) return new Promise<T>(() => undefined);
    if (keyring.refusing) {
      return Promise.reject(new Error(`${KEYRING_REFUSED}the prompt was dismissed`));
    }
    return keyring.available
      ? Promise.resolve(work())
      : Promise.reject(new Error('Keyring not available: no session bus'));
  }
  return keyring;
}

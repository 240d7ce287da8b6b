// A keyring in memory: `available` false makes every call reject, as with no Secret Service.
import type { TokenKeyring } from '../stores/token-keyring';

export interface FakeKeyring extends TokenKeyring {
  items: Map<string, string>;
  available: boolean;
  calls: string[];
}

export function fakeKeyring(items: Record<string, string> = {}, available = true): FakeKeyring {
  const keyring: FakeKeyring = {
    items: new Map(Object.entries(items)),
    available,
    calls: [],
    get: (userId) => answer(`get ${userId}`, () => keyring.items.get(userId) ?? null),
    set: (userId, token) => answer(`set ${userId}`, () => void keyring.items.set(userId, token)),
    remove: (userId) => answer(`remove ${userId}`, () => void keyring.items.delete(userId)),
  };
  function answer<T>(call: string, work: () => T): Promise<T> {
    keyring.calls.push(call);
    return keyring.available
      ? Promise.resolve(work())
      : Promise.reject(new Error('Keyring not available: no session bus'));
  }
  return keyring;
}

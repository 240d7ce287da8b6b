import type { ReadonlySignal } from '@preact/signals';
import { isRecord, jsonForm, persistentValue } from './persistent';

const ACCOUNTS_KEY = 'tavrin_accounts';
const MAX_ACCOUNTS = 10;

export interface SavedAccount {
  username: string;
  lastLogin: string;
}

export interface AccountsStore {
  readonly accounts: ReadonlySignal<SavedAccount[]>;
  addAccount(username: string): void;
  removeAccount(username: string): void;
}

function decodeAccounts(stored: unknown): SavedAccount[] | undefined {
  if (!Array.isArray(stored)) return undefined;
  return stored.flatMap((entry: unknown) =>
    isRecord(entry) && typeof entry.username === 'string'
      ? [
          {
            username: entry.username,
            lastLogin: typeof entry.lastLogin === 'string' ? entry.lastLogin : '',
          },
        ]
      : [],
  );
}

function normalize(username: string): string {
  return username.trim().toLowerCase();
}

function without(accounts: readonly SavedAccount[], name: string): SavedAccount[] {
  return accounts.filter((account) => account.username.toLowerCase() !== name);
}

export function createAccountsStore(
  storage: Storage,
  now: () => Date = () => new Date(),
): AccountsStore {
  const accounts = persistentValue(storage, ACCOUNTS_KEY, jsonForm(decodeAccounts), []);

  return {
    accounts: accounts.value,
    addAccount(username) {
      const name = normalize(username);
      if (!name) return;
      const entry = { username: name, lastLogin: now().toISOString() };
      accounts.set([entry, ...without(accounts.value.value, name)].slice(0, MAX_ACCOUNTS));
    },
    removeAccount(username) {
      accounts.set(without(accounts.value.value, normalize(username)));
    },
  };
}

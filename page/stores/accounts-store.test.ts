import { describe, expect, it } from 'vitest';
import { createAccountsStore } from './accounts-store';
import { memoryStorage } from './memory-storage';

// A clock that moves one second per reading, so every login gets its own time.
function ticking(start = Date.UTC(2024, 0, 2, 3, 4, 5, 6)): () => Date {
  let next = start;
  return () => {
    const now = new Date(next);
    next += 1000;
    return now;
  };
}

function names(store: ReturnType<typeof createAccountsStore>): string[] {
  return store.accounts.value.map((account) => account.username);
}

describe('adding an account', () => {
  it('stores the name trimmed and lower-cased with the login time in UTC', () => {
    const storage = memoryStorage();
    const store = createAccountsStore(storage, ticking());
    store.addAccount('  Ann.Lee ');
    expect(store.accounts.value).toEqual([
      { username: 'ann.lee', lastLogin: '2024-01-02T03:04:05.006Z' },
    ]);
    expect(storage.getItem('tavrin_accounts')).toBe(
      '[{"username":"ann.lee","lastLogin":"2024-01-02T03:04:05.006Z"}]',
    );
  });

  it('moves a name added again in other capitals to the front with a new time', () => {
    const store = createAccountsStore(memoryStorage(), ticking());
    store.addAccount('ann');
    store.addAccount('bob');
    store.addAccount('ANN');
    expect(store.accounts.value).toEqual([
      { username: 'ann', lastLogin: '2024-01-02T03:04:07.006Z' },
      { username: 'bob', lastLogin: '2024-01-02T03:04:06.006Z' },
    ]);
  });

  it('drops the least recent entry at the eleventh name', () => {
    const store = createAccountsStore(memoryStorage(), ticking());
    for (let i = 1; i <= 11; i += 1) store.addAccount(`user${i}`);
    expect(names(store)).toEqual([
      'user11',
      'user10',
      'user9',
      'user8',
      'user7',
      'user6',
      'user5',
      'user4',
      'user3',
      'user2',
    ]);
  });

  it.each(['', '   '])('ignores the blank name %j', (blank) => {
    const storage = memoryStorage();
    const store = createAccountsStore(storage, ticking());
    store.addAccount(blank);
    expect(store.accounts.value).toEqual([]);
    expect(storage.getItem('tavrin_accounts')).toBeNull();
  });
});

describe('removing an account', () => {
  it('matches the name in other capitals and with a trailing space', () => {
    const storage = memoryStorage();
    const store = createAccountsStore(storage, ticking());
    store.addAccount('ann');
    store.addAccount('bob');
    store.removeAccount('Ann ');
    expect(names(store)).toEqual(['bob']);
    expect(JSON.parse(storage.getItem('tavrin_accounts') ?? '')).toEqual(store.accounts.value);
  });

  it('matches entries stored with capitals', () => {
    const store = createAccountsStore(
      memoryStorage({ tavrin_accounts: '[{"username":"Ann","lastLogin":"x"}]' }),
    );
    store.removeAccount('ann');
    expect(store.accounts.value).toEqual([]);
  });

  it('writes the list also when nothing matched', () => {
    const storage = memoryStorage({ tavrin_accounts: 'garbage' });
    createAccountsStore(storage).removeAccount('nobody');
    expect(storage.getItem('tavrin_accounts')).toBe('[]');
  });
});

describe('saved list at page load', () => {
  it.each([
    ['no key', undefined, []],
    ['unreadable JSON', '[{"username":', []],
    ['an object instead of a list', '{"username":"ann"}', []],
    [
      'entries without a name',
      '[{"username":"ann","lastLogin":"t"},{"lastLogin":"t"},"bob",{"username":"cy"}]',
      [
        { username: 'ann', lastLogin: 't' },
        { username: 'cy', lastLogin: '' },
      ],
    ],
  ])('%s', (_, stored, expected) => {
    const storage = memoryStorage(stored === undefined ? {} : { tavrin_accounts: stored });
    expect(createAccountsStore(storage).accounts.value).toEqual(expected);
    expect(storage.getItem('tavrin_accounts')).toBe(stored ?? null);
  });
});

import { effect } from '@preact/signals';
import { describe, expect, it } from 'vitest';
import { createAuthStore } from './auth-store';
import { deferred } from '../testing/deferred';
import { fakeKeyring, type FakeKeyring } from '../testing/fake-keyring';
import { memoryStorage } from './memory-storage';

const STORED = '{"userId":"7","username":"ann","token":"tok-1"}';

function sessionOf(store: ReturnType<typeof createAuthStore>) {
  return {
    token: store.token.value,
    userId: store.userId.value,
    username: store.username.value,
  };
}

describe('session at page load', () => {
  it.each([
    ['no record', {}, { token: '', userId: '', username: '' }],
    ['a stored record', { user: STORED }, { token: 'tok-1', userId: '7', username: 'ann' }],
    [
      'a numeric account id',
      { user: '{"userId":7,"username":"ann","token":"t"}' },
      { token: 't', userId: '7', username: 'ann' },
    ],
    ['unreadable JSON', { user: '{"userId":"7",' }, { token: '', userId: '', username: '' }],
    ['a bare string', { user: '"tok-1"' }, { token: '', userId: '', username: '' }],
  ])('%s', (_, items: Record<string, string>, expected) => {
    const storage = memoryStorage(items);
    const store = createAuthStore(storage);
    expect(sessionOf(store)).toEqual(expected);
    expect(store.userInfo.value).toBeNull();
    expect(store.uploadLimits.value).toBeNull();
    expect(store.isLoading.value).toBe(false);
    expect(storage.getItem('user')).toBe(items.user ?? null);
  });
});

describe('credentials', () => {
  it('are stored with keys in order userId, username, token and nothing else', () => {
    const storage = memoryStorage();
    createAuthStore(storage).setCredentials('7', 'ann', 'tok-1');
    expect(storage.getItem('user')).toBe(STORED);
  });

  it('are in storage when the new token is published', () => {
    const storage = memoryStorage();
    const store = createAuthStore(storage);
    const seen: (string | null)[] = [];
    const stop = effect(() => {
      if (store.token.value) seen.push(storage.getItem('user'));
    });
    store.setCredentials('7', 'ann', 'tok-1');
    stop();
    expect(seen).toEqual([STORED]);
  });
});

describe('logout', () => {
  it('empties the session, removes "user" and keeps saved accounts and loading state', () => {
    const storage = memoryStorage({ user: STORED, tavrin_accounts: '[{"username":"ann"}]' });
    const store = createAuthStore(storage);
    store.setUserContext({ logged_in: true }, { maxuploads: 60, maxfilesize: 53 });
    store.setLoading(true);
    const seenInStorage: (string | null)[] = [];
    const stop = effect(() => {
      if (!store.token.value) seenInStorage.push(storage.getItem('user'));
    });

    store.logout();
    stop();

    expect(seenInStorage).toEqual([null]);
    expect(sessionOf(store)).toEqual({ token: '', userId: '', username: '' });
    expect(store.userInfo.value).toBeNull();
    expect(store.uploadLimits.value).toBeNull();
    expect(store.isLoading.value).toBe(true);
    expect(storage.getItem('user')).toBeNull();
    expect(storage.getItem('tavrin_accounts')).toBe('[{"username":"ann"}]');
  });
});

describe('user context', () => {
  it('is published as one change and never stored', () => {
    const storage = memoryStorage();
    const store = createAuthStore(storage);
    const seen: unknown[] = [];
    const stop = effect(() => {
      seen.push([store.userInfo.value?.logged_in, store.uploadLimits.value?.maxuploads]);
    });
    store.setUserContext({ logged_in: true }, { maxuploads: 60 });
    stop();
    expect(seen).toEqual([
      [undefined, undefined],
      [true, 60],
    ]);
    expect(storage.length).toBe(0);
  });
});

describe('with a keyring', () => {
  const RECORD_WITHOUT_TOKEN = '{"userId":"7","username":"ann"}';

  async function started(items: Record<string, string>, keyring: FakeKeyring) {
    const storage = memoryStorage(items);
    const store = createAuthStore(storage, keyring);
    await store.restore();
    return { storage, store };
  }

  it('keeps the token in the keyring and the rest in "user", and a restart finds it', async () => {
    const keyring = fakeKeyring();
    const { storage, store } = await started({}, keyring);
    store.setCredentials('7', 'ann', 'tok-1');
    expect(storage.getItem('user')).toBe(RECORD_WITHOUT_TOKEN);
    expect(sessionOf(store)).toEqual({ token: 'tok-1', userId: '7', username: 'ann' });
    await store.keyringSettled();
    expect([...keyring.items]).toEqual([['7', 'tok-1']]);
    expect(storage.getItem('user')).toBe(RECORD_WITHOUT_TOKEN);

    const restarted = createAuthStore(storage, keyring);
    expect(restarted.token.value).toBe('');
    await restarted.restore();
    expect(sessionOf(restarted)).toEqual({ token: 'tok-1', userId: '7', username: 'ann' });
  });

  it('moves the token of an old record into the keyring, keeping the session', async () => {
    const keyring = fakeKeyring();
    const storage = memoryStorage({ user: STORED });
    const store = createAuthStore(storage, keyring);
    expect(store.token.value).toBe('tok-1');
    await store.restore();
    expect(sessionOf(store)).toEqual({ token: 'tok-1', userId: '7', username: 'ann' });
    expect([...keyring.items]).toEqual([['7', 'tok-1']]);
    expect(storage.getItem('user')).toBe(RECORD_WITHOUT_TOKEN);
  });

  it('on logout removes "user" and the keyring entry', async () => {
    const keyring = fakeKeyring({ '7': 'tok-1', '9': 'other' });
    const { storage, store } = await started({ user: RECORD_WITHOUT_TOKEN }, keyring);
    store.logout();
    expect(storage.getItem('user')).toBeNull();
    expect(sessionOf(store)).toEqual({ token: '', userId: '', username: '' });
    await store.keyringSettled();
    expect([...keyring.items]).toEqual([['9', 'other']]);
  });

  it('on a switch to another account stores the new token and drops the old one', async () => {
    const keyring = fakeKeyring({ '7': 'tok-1' });
    const { storage, store } = await started({ user: RECORD_WITHOUT_TOKEN }, keyring);
    store.setCredentials('9', 'bob', 'tok-9');
    await store.keyringSettled();
    expect([...keyring.items]).toEqual([['9', 'tok-9']]);
    expect(storage.getItem('user')).toBe('{"userId":"9","username":"bob"}');
  });

  it('a login followed at once by logout leaves nothing behind', async () => {
    const keyring = fakeKeyring();
    const { storage, store } = await started({}, keyring);
    store.setCredentials('7', 'ann', 'tok-1');
    store.logout();
    await store.keyringSettled();
    expect(keyring.calls).toEqual(['set 7', 'remove 7']);
    expect(keyring.items.size).toBe(0);
    expect(storage.getItem('user')).toBeNull();
  });

  it('a token that arrives after the user logged in anew does not replace the new session', async () => {
    const keyring = fakeKeyring({ '7': 'tok-1' });
    const answer = deferred<string | null>();
    keyring.get = () => answer.promise;
    const storage = memoryStorage({ user: RECORD_WITHOUT_TOKEN });
    const store = createAuthStore(storage, keyring);
    const restored = store.restore();
    store.setCredentials('9', 'bob', 'tok-9');
    answer.resolve('tok-1');
    await restored;
    await store.keyringSettled();
    expect(sessionOf(store)).toEqual({ token: 'tok-9', userId: '9', username: 'bob' });
    expect(storage.getItem('user')).toBe('{"userId":"9","username":"bob"}');
  });

  it('with an entry missing from the keyring starts without a session and keeps "user"', async () => {
    const { storage, store } = await started({ user: RECORD_WITHOUT_TOKEN }, fakeKeyring());
    expect(sessionOf(store)).toEqual({ token: '', userId: '', username: '' });
    expect(storage.getItem('user')).toBe(RECORD_WITHOUT_TOKEN);
  });
});

describe('when the keyring cannot be reached', () => {
  it.each([
    [
      'an old record stays as it is',
      { user: STORED },
      { token: 'tok-1', userId: '7', username: 'ann' },
      STORED,
    ],
    [
      'a record whose token is in the keyring gives no session and stays',
      { user: '{"userId":"7","username":"ann"}' },
      { token: '', userId: '', username: '' },
      '{"userId":"7","username":"ann"}',
    ],
  ])('%s', async (_, items: Record<string, string>, session, record) => {
    const storage = memoryStorage(items);
    const store = createAuthStore(storage, fakeKeyring({}, false));
    await store.restore();
    expect(sessionOf(store)).toEqual(session);
    expect(storage.getItem('user')).toBe(record);
  });

  it('a login keeps the token in "user", as without a keyring', async () => {
    const keyring = fakeKeyring({}, false);
    const storage = memoryStorage();
    const store = createAuthStore(storage, keyring);
    await store.restore();
    store.setCredentials('7', 'ann', 'tok-1');
    await store.keyringSettled();
    expect(storage.getItem('user')).toBe(STORED);
    expect(sessionOf(store)).toEqual({ token: 'tok-1', userId: '7', username: 'ann' });

    // Found out only at the login itself: the record gets the token once the keyring refused.
    const late = fakeKeyring({}, false);
    const lateStorage = memoryStorage();
    const lateStore = createAuthStore(lateStorage, late);
    lateStore.setCredentials('7', 'ann', 'tok-1');
    await lateStore.keyringSettled();
    expect(lateStorage.getItem('user')).toBe(STORED);
    lateStore.setCredentials('9', 'bob', 'tok-9');
    expect(lateStorage.getItem('user')).toBe('{"userId":"9","username":"bob","token":"tok-9"}');
  });
});

describe('a keyring that refuses or does not answer', () => {
  const ANSWER_MS = 50;

  function startedWith(items: Record<string, string>, keyring: FakeKeyring) {
    const storage = memoryStorage(items);
    return { storage, store: createAuthStore(storage, keyring, ANSWER_MS) };
  }

  it('a cancelled prompt at login keeps the token in "user", remembered across starts', async () => {
    const keyring = fakeKeyring();
    keyring.refusing = true;
    const { storage, store } = startedWith({}, keyring);
    await store.restore();
    store.setCredentials('7', 'ann', 'tok-1');
    await store.keyringSettled();
    expect(storage.getItem('user')).toBe(STORED);
    expect(store.keyringState.value).toBe('refused');

    // The next start asks nothing, and its logins and logouts leave the keyring alone.
    keyring.calls.length = 0;
    const restarted = createAuthStore(storage, keyring, ANSWER_MS);
    await restarted.restore();
    expect(sessionOf(restarted)).toEqual({ token: 'tok-1', userId: '7', username: 'ann' });
    expect(restarted.keyringState.value).toBe('refused');
    restarted.logout();
    restarted.setCredentials('9', 'bob', 'tok-9');
    await restarted.keyringSettled();
    expect(keyring.calls).toEqual([]);
    expect(storage.getItem('user')).toBe('{"userId":"9","username":"bob","token":"tok-9"}');
  });

  it('moving the token to the keyring after a refusal empties "user" and forgets the refusal', async () => {
    const keyring = fakeKeyring();
    keyring.refusing = true;
    const { storage, store } = startedWith({ user: STORED }, keyring);
    await store.restore();
    expect(store.keyringState.value).toBe('refused');
    expect(storage.getItem('user')).toBe(STORED);

    await store.moveTokenToKeyring();
    expect(store.keyringState.value).toBe('refused');
    expect(storage.getItem('user')).toBe(STORED);

    keyring.refusing = false;
    await store.moveTokenToKeyring();
    expect(store.keyringState.value).toBe('in use');
    expect([...keyring.items]).toEqual([['7', 'tok-1']]);
    expect(storage.getItem('user')).toBe('{"userId":"7","username":"ann"}');
    expect(createAuthStore(storage, keyring).keyringState.value).toBe('in use');
  });

  it('a keyring that never answers lets the session go on with the token in "user"', async () => {
    const keyring = fakeKeyring();
    keyring.silent = true;
    const { storage, store } = startedWith({ user: STORED }, keyring);
    await store.restore();
    expect(store.keyringState.value).toBe('unanswered');
    expect(sessionOf(store)).toEqual({ token: 'tok-1', userId: '7', username: 'ann' });
    expect(storage.getItem('user')).toBe(STORED);

    store.setCredentials('9', 'bob', 'tok-9');
    await store.keyringSettled();
    expect(storage.getItem('user')).toBe('{"userId":"9","username":"bob","token":"tok-9"}');
    // Not remembered: the next start asks again.
    expect(createAuthStore(storage, keyring).keyringState.value).toBe('in use');
  });

  it('a token asked of a silent keyring starts no session, and one given late does', async () => {
    const keyring = fakeKeyring({ '7': 'tok-1' });
    const answer = deferred<string | null>();
    keyring.get = () => answer.promise;
    const { store } = startedWith({ user: '{"userId":"7","username":"ann"}' }, keyring);
    await store.restore();
    expect(store.keyringState.value).toBe('unanswered');
    expect(store.token.value).toBe('');
    answer.resolve('tok-1');
    await answer.promise;
    await Promise.resolve();
    expect(store.keyringState.value).toBe('in use');
    expect(sessionOf(store)).toEqual({ token: 'tok-1', userId: '7', username: 'ann' });
  });

  it('a store answered after the wait takes the token out of "user"', async () => {
    const keyring = fakeKeyring();
    const answer = deferred<undefined>();
    keyring.set = () => answer.promise;
    const { storage, store } = startedWith({ user: STORED }, keyring);
    await store.restore();
    expect(store.keyringState.value).toBe('unanswered');
    answer.resolve(undefined);
    await answer.promise;
    await Promise.resolve();
    expect(store.keyringState.value).toBe('in use');
    expect(storage.getItem('user')).toBe('{"userId":"7","username":"ann"}');
  });
});

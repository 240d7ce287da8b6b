import { effect } from '@preact/signals';
import { describe, expect, it } from 'vitest';
import { createAuthStore } from './auth-store';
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

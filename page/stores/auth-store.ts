import { batch, computed, signal, type ReadonlySignal } from '@preact/signals';
import { textOf } from '../api/answers';
import type { UploadLimits, UserInfo } from '../api/types';
import { isRecord, persistentValue, type StoredForm } from './persistent';
import { keyringQueue, type TokenKeyring } from './token-keyring';

const SESSION_KEY = 'user';

interface Credentials {
  userId: string;
  username: string;
  token: string;
}

// The stored record: the token is in it only where no keyring holds it.
interface SessionRecord {
  userId: string;
  username: string;
  token?: string;
}

const sessionForm: StoredForm<SessionRecord | null> = {
  // Written with its keys in this order; the password is never part of it.
  encode: (session) =>
    session === null
      ? null
      : JSON.stringify({
          userId: session.userId,
          username: session.username,
          ...(session.token === undefined ? {} : { token: session.token }),
        }),
  decode: (stored) =>
    isRecord(stored)
      ? {
          userId: textOf(stored.userId),
          username: textOf(stored.username),
          ...(stored.token === undefined ? {} : { token: textOf(stored.token) }),
        }
      : undefined,
};

export interface AuthStore {
  readonly token: ReadonlySignal<string>;
  readonly userId: ReadonlySignal<string>;
  readonly username: ReadonlySignal<string>;
  readonly userInfo: ReadonlySignal<UserInfo | null>;
  readonly uploadLimits: ReadonlySignal<UploadLimits | null>;
  readonly isLoading: ReadonlySignal<boolean>;
  setCredentials(userId: string, username: string, token: string): void;
  setUserContext(userInfo: UserInfo | null, uploadLimits: UploadLimits | null): void;
  setLoading(loading: boolean): void;
  logout(): void;
  // Takes the stored session's token from the keyring, or moves a token still kept in the
  // record into it. Settles, never rejects, once the session is known.
  restore(): Promise<void>;
  // Settles when every keyring call asked for so far has been answered.
  keyringSettled(): Promise<void>;
}

// `keyring` null: the page has none (a plain browser, most tests), and the record keeps the
// token. With a keyring, the record keeps it only after the keyring has failed.
export function createAuthStore(storage: Storage, keyring: TokenKeyring | null = null): AuthStore {
  const record = persistentValue(storage, SESSION_KEY, sessionForm, null);
  const initial = record.value.value;
  // A record without a token has its session only once the keyring has given the token.
  const session = signal<Credentials | null>(
    initial?.token !== undefined ? { ...initial, token: initial.token } : null,
  );
  const userInfo = signal<UserInfo | null>(null);
  const uploadLimits = signal<UploadLimits | null>(null);
  const isLoading = signal(false);
  const queue = keyringQueue();
  let keyringFailed = keyring === null;

  const keepsTokenItself = (credentials: Credentials) => {
    keyringFailed = true;
    // Only while that session is still the current one; a later login or logout has its own.
    if (session.peek() === credentials) record.set(credentials);
  };

  return {
    token: computed(() => session.value?.token ?? ''),
    userId: computed(() => session.value?.userId ?? ''),
    username: computed(() => session.value?.username ?? ''),
    userInfo,
    uploadLimits,
    isLoading,
    setCredentials(userId, username, token) {
      const previous = session.peek();
      const next: Credentials = { userId: String(userId), username, token };
      if (keyring === null || keyringFailed) {
        record.set(next);
        session.value = next;
        return;
      }
      record.set({ userId: next.userId, username });
      session.value = next;
      void queue(async () => {
        // Another account's token must not outlive its session in the keyring.
        if (previous && previous.userId !== next.userId) {
          await keyring.remove(previous.userId).catch(() => undefined);
        }
        await keyring.set(next.userId, token).catch(() => keepsTokenItself(next));
      });
    },
    setUserContext(info, limits) {
      batch(() => {
        userInfo.value = info;
        uploadLimits.value = limits;
      });
    },
    setLoading(loading) {
      isLoading.value = loading;
    },
    logout() {
      const userId = session.peek()?.userId ?? record.value.peek()?.userId ?? '';
      batch(() => {
        record.set(null);
        session.value = null;
        userInfo.value = null;
        uploadLimits.value = null;
      });
      if (keyring !== null && userId !== '') {
        void queue(() => keyring.remove(userId).catch(() => undefined));
      }
    },
    restore() {
      const stored = record.value.peek();
      if (keyring === null || stored === null) return Promise.resolve();
      const { token } = stored;
      if (token === '') return Promise.resolve();
      if (token !== undefined) {
        // A record from before the keyring, or from a start without one: the keyring takes the
        // token and the record loses it. If the keyring cannot, the record stays as it is.
        const current = session.peek();
        return queue(async () => {
          try {
            await keyring.set(stored.userId, token);
          } catch {
            keyringFailed = true;
            return;
          }
          if (current !== null && session.peek() === current && !keyringFailed) {
            record.set({ userId: stored.userId, username: stored.username });
          }
        });
      }
      return queue(async () => {
        let found: string | null = null;
        try {
          found = await keyring.get(stored.userId);
        } catch {
          // No keyring now: no session, and the record waits for a start that has one.
          keyringFailed = true;
          return;
        }
        if (typeof found === 'string' && found !== '' && session.peek() === null) {
          session.value = { userId: stored.userId, username: stored.username, token: found };
        }
      });
    },
    keyringSettled() {
      return queue(() => Promise.resolve());
    },
  };
}

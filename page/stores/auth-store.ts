import { batch, computed, signal, type ReadonlySignal } from '@preact/signals';
import { textOf } from '../api/answers';
import type { UploadLimits, UserInfo } from '../api/types';
import { isRecord, persistentValue, type StoredForm } from './persistent';

const SESSION_KEY = 'user';

interface SessionRecord {
  userId: string;
  username: string;
  token: string;
}

const sessionForm: StoredForm<SessionRecord | null> = {
  // Written with its keys in this order; the password is never part of it.
  encode: (session) =>
    session === null
      ? null
      : JSON.stringify({
          userId: session.userId,
          username: session.username,
          token: session.token,
        }),
  decode: (stored) =>
    isRecord(stored)
      ? {
          userId: textOf(stored.userId),
          username: textOf(stored.username),
          token: textOf(stored.token),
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
}

export function createAuthStore(storage: Storage): AuthStore {
  const session = persistentValue(storage, SESSION_KEY, sessionForm, null);
  const userInfo = signal<UserInfo | null>(null);
  const uploadLimits = signal<UploadLimits | null>(null);
  const isLoading = signal(false);

  return {
    token: computed(() => session.value.value?.token ?? ''),
    userId: computed(() => session.value.value?.userId ?? ''),
    username: computed(() => session.value.value?.username ?? ''),
    userInfo,
    uploadLimits,
    isLoading,
    setCredentials(userId, username, token) {
      session.set({ userId: String(userId), username, token });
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
      batch(() => {
        session.set(null);
        userInfo.value = null;
        uploadLimits.value = null;
      });
    },
  };
}

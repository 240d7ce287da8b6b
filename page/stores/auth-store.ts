import { batch, computed, signal, type ReadonlySignal } from '@preact/signals';
import { textOf } from '../api/answers';
import type { UploadLimits, UserInfo } from '../api/types';
import { isRecord, persistentValue, type StoredForm } from './persistent';
import {
  keyringFailureKind,
  keyringQueue,
  type KeyringState,
  type TokenKeyring,
} from './token-keyring';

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

const REFUSAL_KEY = 'tavrin_keyring_refused';

// How long a keyring call may keep the page waiting before the session goes on without it.
export const KEYRING_ANSWER_MS = 3000;

// Written only while the user has refused the keyring once, so that later starts do not ask.
const refusalForm: StoredForm<boolean> = {
  encode: (refused) => (refused ? 'true' : null),
  decode: (stored) => (stored === true ? true : undefined),
};

type KeyringAnswer<T> =
  { kind: 'answered'; value: T } | { kind: 'refused' | 'absent' | 'unanswered' };

export interface AuthStore {
  readonly token: ReadonlySignal<string>;
  readonly userId: ReadonlySignal<string>;
  readonly username: ReadonlySignal<string>;
  readonly userInfo: ReadonlySignal<UserInfo | null>;
  readonly uploadLimits: ReadonlySignal<UploadLimits | null>;
  readonly isLoading: ReadonlySignal<boolean>;
  // Whether the session token is kept in the desktop's keyring, and why not.
  readonly keyringState: ReadonlySignal<KeyringState>;
  setCredentials(userId: string, username: string, token: string): void;
  setUserContext(userInfo: UserInfo | null, uploadLimits: UploadLimits | null): void;
  setLoading(loading: boolean): void;
  logout(): void;
  // Takes the stored session's token from the keyring, or moves a token still kept in the
  // record into it. Settles, never rejects, once the session is known or the keyring has not
  // answered in time.
  restore(): Promise<void>;
  // Asks the keyring again to keep the current session's token (its prompt may show), after a
  // refusal or a keyring that did not answer. Settles, never rejects.
  moveTokenToKeyring(): Promise<void>;
  // Settles when every keyring call asked for so far has been answered.
  keyringSettled(): Promise<void>;
}

// `keyring` null: the page has none (a plain browser, most tests), and the record keeps the
// token. With a keyring, the record keeps it only after the keyring has failed, refused or not
// answered within `answerWithinMs`.
export function createAuthStore(
  storage: Storage,
  keyring: TokenKeyring | null = null,
  answerWithinMs = KEYRING_ANSWER_MS,
): AuthStore {
  const record = persistentValue(storage, SESSION_KEY, sessionForm, null);
  const refusal = persistentValue(storage, REFUSAL_KEY, refusalForm, false);
  const initial = record.value.value;
  // A record without a token has its session only once the keyring has given the token.
  const session = signal<Credentials | null>(
    initial?.token !== undefined ? { ...initial, token: initial.token } : null,
  );
  const userInfo = signal<UserInfo | null>(null);
  const uploadLimits = signal<UploadLimits | null>(null);
  const isLoading = signal(false);
  const keyringState = signal<KeyringState>(
    keyring === null ? 'absent' : refusal.value.peek() ? 'refused' : 'in use',
  );
  const queue = keyringQueue();

  const namesOf = (credentials: Credentials): SessionRecord => ({
    userId: credentials.userId,
    username: credentials.username,
  });

  // The call's answer, or 'unanswered' once the wait is over; an answer that comes later goes to
  // `late`, so that a prompt answered after all still counts.
  const answerOf = <T>(
    call: Promise<T>,
    late: (answer: KeyringAnswer<T>) => void = () => undefined,
  ): Promise<KeyringAnswer<T>> => {
    const settled = call.then(
      (value): KeyringAnswer<T> => ({ kind: 'answered', value }),
      (failure): KeyringAnswer<T> => ({ kind: keyringFailureKind(failure) }),
    );
    return new Promise((resolve) => {
      let waited = false;
      const timer = setTimeout(() => {
        waited = true;
        resolve({ kind: 'unanswered' });
      }, answerWithinMs);
      void settled.then((answer) => {
        if (waited) {
          late(answer);
          return;
        }
        clearTimeout(timer);
        resolve(answer);
      });
    });
  };

  // The session goes on as without a keyring; `credentials`, while still the current session,
  // get their token back into the record.
  const goOnWithout = (kind: KeyringState, credentials: Credentials | null): void => {
    if (kind === 'refused') refusal.set(true);
    keyringState.value = kind;
    if (credentials && session.peek() === credentials) record.set(credentials);
  };

  const kept = (credentials: Credentials): void => {
    if (refusal.value.peek()) refusal.set(false);
    keyringState.value = 'in use';
    if (session.peek() === credentials) record.set(namesOf(credentials));
  };

  // What a keyring that kept the page waiting says in the end about storing `credentials`.
  const storedLate =
    (credentials: Credentials) =>
    (answer: KeyringAnswer<unknown>): void => {
      if (keyringState.peek() !== 'unanswered') return;
      if (answer.kind === 'answered') kept(credentials);
      else if (answer.kind === 'refused') goOnWithout('refused', null);
    };

  const store = async (keys: TokenKeyring, credentials: Credentials): Promise<void> => {
    const answer = await answerOf(
      keys.set(credentials.userId, credentials.token),
      storedLate(credentials),
    );
    if (answer.kind === 'answered') kept(credentials);
    else goOnWithout(answer.kind, credentials);
  };

  return {
    token: computed(() => session.value?.token ?? ''),
    userId: computed(() => session.value?.userId ?? ''),
    username: computed(() => session.value?.username ?? ''),
    userInfo,
    uploadLimits,
    isLoading,
    keyringState,
    setCredentials(userId, username, token) {
      const previous = session.peek();
      const next: Credentials = { userId: String(userId), username, token };
      if (keyring === null || keyringState.peek() !== 'in use') {
        record.set(next);
        session.value = next;
        return;
      }
      record.set(namesOf(next));
      session.value = next;
      void queue(async () => {
        // Another account's token must not outlive its session in the keyring.
        if (previous && previous.userId !== next.userId) {
          await answerOf(keyring.remove(previous.userId));
        }
        await store(keyring, next);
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
      // After a refusal the token was never given to the keyring, and asking would prompt.
      if (keyring !== null && userId !== '' && keyringState.peek() !== 'refused') {
        void queue(async () => {
          await answerOf(keyring.remove(userId));
        });
      }
    },
    restore() {
      const stored = record.value.peek();
      if (keyring === null || stored === null) return Promise.resolve();
      const { token } = stored;
      if (token === '') return Promise.resolve();
      if (token !== undefined) {
        // A record from before the keyring, or from a start without one: the keyring takes the
        // token and the record loses it. If the keyring cannot, the record stays as it is; once
        // the user has refused it, it is not asked again.
        const current = session.peek();
        if (keyringState.peek() === 'refused' || current === null) return Promise.resolve();
        return queue(() => store(keyring, current));
      }
      return queue(async () => {
        const start = (found: string | null) => {
          if (typeof found === 'string' && found !== '' && session.peek() === null) {
            session.value = { userId: stored.userId, username: stored.username, token: found };
          }
        };
        const answer = await answerOf(keyring.get(stored.userId), (late) => {
          if (late.kind !== 'answered' || keyringState.peek() !== 'unanswered') return;
          keyringState.value = 'in use';
          start(late.value);
        });
        // No keyring now: no session, and the record waits for a start that has one.
        if (answer.kind === 'answered') start(answer.value);
        else goOnWithout(answer.kind, null);
      });
    },
    moveTokenToKeyring() {
      const current = session.peek();
      if (keyring === null || current === null) return Promise.resolve();
      return queue(() => store(keyring, current));
    },
    keyringSettled() {
      return queue(() => Promise.resolve());
    },
  };
}

// Where the session token is kept when the desktop offers a keyring: the host's Secret Service
// commands on the page, a fake in tests. Every call rejects when the keyring cannot be used.
export interface TokenKeyring {
  // The token stored for the account, or null when there is none.
  get(userId: string): Promise<string | null>;
  set(userId: string, token: string): Promise<void>;
  remove(userId: string): Promise<void>;
}

// The host's failure text starts so when the Secret Service answered with a refusal (its prompt
// cancelled, its keyring left locked) rather than being out of reach.
export const KEYRING_REFUSED = 'Keyring refused: ';

// What became of keeping the token in the keyring: 'in use' (or nothing to keep yet), 'absent'
// (no keyring to reach: the record keeps the token, and there is nothing to tell), 'refused' (the
// user cancelled its prompt, remembered so that later starts do not ask again) or 'unanswered'
// (it did not answer within a short wait, as with a prompt nobody sees).
export type KeyringState = 'in use' | 'absent' | 'refused' | 'unanswered';

export function keyringFailureKind(failure: unknown): 'refused' | 'absent' {
  const text = failure instanceof Error ? failure.message : String(failure);
  return text.startsWith(KEYRING_REFUSED) ? 'refused' : 'absent';
}

// Runs keyring calls one after another, in the order they were asked for, so that a logout's
// removal can never overtake the login's store it follows.
export function keyringQueue(): (work: () => Promise<void>) => Promise<void> {
  let tail: Promise<void> = Promise.resolve();
  return (work) => {
    tail = tail.then(work).catch(() => undefined);
    return tail;
  };
}

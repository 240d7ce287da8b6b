// Where the session token is kept when the desktop offers a keyring: the host's Secret Service
// commands on the page, a fake in tests. Every call rejects when the keyring cannot be used.
export interface TokenKeyring {
  // The token stored for the account, or null when there is none.
  get(userId: string): Promise<string | null>;
  set(userId: string, token: string): Promise<void>;
  remove(userId: string): Promise<void>;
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

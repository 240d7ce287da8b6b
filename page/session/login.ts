// One login attempt of the login dialog, with the fields as typed.
import { readLoginAnswer } from '../api/answers';
import type { ServiceClient } from '../api/client';
import type { AccountsStore } from '../stores/accounts-store';
import type { AuthStore } from '../stores/auth-store';

export interface LoginOutcome {
  kind: 'success' | 'error';
  text: string;
}

export const LOGIN_MESSAGES = {
  missingFields: 'Please enter username and password',
  success: 'Logged in successfully',
  wrongCredentials: 'Wrong username or password',
  failed: 'Login failed',
  network: 'Network error. Please check your connection',
} as const;

export interface LoginDeps {
  auth: AuthStore;
  accounts: AccountsStore;
  service: Pick<ServiceClient, 'loginRequest'>;
  // The session check started by the latest change of the token; it never fails.
  latestCheck(): Promise<void>;
}

// The loading flag stays set until the new session's upload limits have been asked for, so the
// button keeps reading "Logging in..." until then. The new token itself starts the session check
// that asks for them; the attempt waits for that check rather than asking a second time.
export async function attemptLogin(
  { auth, accounts, service, latestCheck }: LoginDeps,
  username: string,
  password: string,
): Promise<LoginOutcome> {
  auth.setLoading(true);
  try {
    let answer: unknown;
    try {
      answer = await service.loginRequest(username, password);
    } catch {
      return { kind: 'error', text: LOGIN_MESSAGES.network };
    }
    const reading = readLoginAnswer(answer);
    switch (reading.kind) {
      case 'success':
        auth.setCredentials(reading.id, reading.username, reading.token);
        accounts.addAccount(reading.username);
        await latestCheck();
        return { kind: 'success', text: LOGIN_MESSAGES.success };
      case 'wrong-credentials':
        return { kind: 'error', text: reading.response || LOGIN_MESSAGES.wrongCredentials };
      case 'refused':
        return { kind: 'error', text: reading.response || LOGIN_MESSAGES.failed };
    }
  } finally {
    auth.setLoading(false);
  }
}

// The page's session: the check that follows the token, and the login attempt that waits for it.
import { effect, untracked } from '@preact/signals';
import type { ServiceClient } from '../api/client';
import type { Stores } from '../stores/context';
import { createSessionCheck, type SessionCheck, type SessionService } from './check';
import { refreshAfterWork } from './limits-refresh';
import { attemptLogin, type LoginOutcome } from './login';

export interface Session {
  // Runs the session check now and again on every change of the token, until the returned
  // function is called; the check sets and clears the banner message through `setBanner`.
  start(setBanner: (message: string) => void): () => void;
  login(username: string, password: string): Promise<LoginOutcome>;
  // Asks the service for the upload limits again, once the session has started.
  refreshLimits(): void;
}

export function createSession(
  stores: Pick<Stores, 'auth' | 'accounts'> & Partial<Pick<Stores, 'uploads' | 'syncJobs'>>,
  service: SessionService & Pick<ServiceClient, 'loginRequest'>,
  check: SessionCheck = createSessionCheck(stores.auth, service),
): Session {
  let latest: Promise<void> = Promise.resolve();
  let banner: ((message: string) => void) | null = null;
  const refreshLimits = () => {
    if (!banner) return;
    const setBanner = banner;
    latest = check(stores.auth.token.peek(), setBanner, 'refresh').catch(() => undefined);
  };
  return {
    // A signal effect rather than a view effect: the check for a new token has started by the
    // time the action that set the token returns, so a login can wait for it.
    start(setBanner) {
      banner = setBanner;
      const stopChecks = effect(() => {
        const token = stores.auth.token.value;
        latest = untracked(() => check(token, setBanner)).catch(() => undefined);
      });
      const stopFollowing = refreshAfterWork(stores, refreshLimits);
      return () => {
        banner = null;
        stopChecks();
        stopFollowing();
      };
    },
    refreshLimits,
    login(username, password) {
      return attemptLogin({ ...stores, service, latestCheck: () => latest }, username, password);
    },
  };
}

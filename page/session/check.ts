// The session check: run when the page starts and again on every change of the token, it sends
// the version report, confirms or ends the stored session and loads the upload limits.
import { readUploadInfo } from '../api/answers';
import type { ServiceClient } from '../api/client';
import type { UploadLimits, UserInfo } from '../api/types';
import type { AuthStore } from '../stores/auth-store';

export type SessionService = Pick<ServiceClient, 'getUserUploadInfo' | 'sendVersionPing'>;

export const SESSION_EXPIRED_MESSAGE = 'Your session expired. Please log in again.';

export function fallbackContext(hasToken: boolean): {
  userInfo: UserInfo;
  uploadLimits: UploadLimits;
} {
  return {
    userInfo: {
      logged_in: hasToken,
      id: '',
      username: '',
      is_premium: false,
      features: { color: false, title: false },
    },
    uploadLimits: hasToken
      ? { maxuploads: 60, maxfilesize: 53 }
      : { maxuploads: 5, maxfilesize: 1 },
  };
}

type CheckOutcome =
  | { kind: 'expired' }
  | { kind: 'confirmed'; userInfo: UserInfo; uploadLimits: UploadLimits | null }
  | { kind: 'unchanged' }
  | { kind: 'unreachable' };

function judge(token: string, answer: unknown): CheckOutcome {
  const info = readUploadInfo(answer);
  if (!info) return { kind: 'unreachable' };
  const { status, user, upload } = info;
  if (token && user && user.logged_in !== true) return { kind: 'expired' };
  if (status !== 200) return { kind: 'unchanged' };
  if (!user || !upload) return { kind: 'unreachable' };
  return { kind: 'confirmed', userInfo: user, uploadLimits: upload.limits ?? null };
}

// "check" is the full check of a new token; "refresh" only brings the limits up to date after
// work that used some of them (uploads, a sync run): it sends no version report, and a service
// that cannot be reached leaves the limits shown as they are.
export type CheckMode = 'check' | 'refresh';

export type SessionCheck = (
  token: string,
  setBanner: (message: string) => void,
  mode?: CheckMode,
) => Promise<void>;

export function createSessionCheck(store: AuthStore, service: SessionService): SessionCheck {
  // Only the most recently started check may change state: an answer that arrives late for an
  // earlier token would otherwise undo a login or a logout that happened meanwhile.
  let latest = 0;

  return async (token, setBanner, mode = 'check') => {
    const check = ++latest;
    if (mode === 'check') service.sendVersionPing();

    let outcome: CheckOutcome;
    try {
      outcome = judge(token, await service.getUserUploadInfo(token || undefined));
    } catch {
      outcome = { kind: 'unreachable' };
    }
    if (check !== latest) return;

    switch (outcome.kind) {
      case 'expired':
        store.logout();
        setBanner(SESSION_EXPIRED_MESSAGE);
        return;
      case 'confirmed':
        store.setUserContext(outcome.userInfo, outcome.uploadLimits);
        if (outcome.userInfo.logged_in === true) setBanner('');
        return;
      case 'unreachable': {
        if (mode === 'refresh') return;
        const fallback = fallbackContext(token !== '');
        store.setUserContext(fallback.userInfo, fallback.uploadLimits);
        return;
      }
      case 'unchanged':
        return;
    }
  };
}

import { effect } from '@preact/signals';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { UploadInfoAnswer } from '../api/types';
import { createAuthStore } from '../stores/auth-store';
import { memoryStorage } from '../stores/memory-storage';
import { deferred } from '../testing/deferred';
import { createSessionCheck, fallbackContext, type SessionService } from './check';

const uploadInfo = vi.fn<(token?: string) => Promise<unknown>>();
const versionPing = vi.fn<SessionService['sendVersionPing']>();

const EXPIRED = 'Your session expired. Please log in again.';
const STORED_SESSION = '{"userId":"7","username":"ann","token":"tok-1"}';
const MEMBER_LIMITS = { maxfilesize: 100, maxuploads: 200, storagelimit: 2048, storageleft: 1536 };
const GUEST_LIMITS = { maxfilesize: 2, maxuploads: 10 };
const MEMBER_ANSWER: UploadInfoAnswer = {
  status: 200,
  user: { logged_in: true, is_premium: true, id: 7, username: 'ann' },
  upload: { limits: MEMBER_LIMITS },
};
const GUEST_ANSWER: UploadInfoAnswer = {
  status: 200,
  user: { logged_in: false },
  upload: { limits: GUEST_LIMITS },
};

function setUp(stored: Record<string, string> = {}) {
  const storage = memoryStorage(stored);
  const store = createAuthStore(storage);
  const check = createSessionCheck(store, {
    getUserUploadInfo: uploadInfo,
    sendVersionPing: versionPing,
  });
  const setBanner = vi.fn<(message: string) => void>();
  return { storage, store, check, setBanner };
}

beforeEach(() => {
  uploadInfo.mockReset();
  versionPing.mockReset();
});

describe('a check that reaches the service', () => {
  it('sends the version report first, then asks without a token, and shows guest limits', async () => {
    uploadInfo.mockImplementation(async () => {
      expect(versionPing).toHaveBeenCalledTimes(1);
      return GUEST_ANSWER;
    });
    const { store, check, setBanner } = setUp();
    await check('', setBanner);
    expect(uploadInfo).toHaveBeenCalledWith(undefined);
    expect(store.uploadLimits.value).toEqual(GUEST_LIMITS);
    expect(store.userInfo.value).toEqual({ logged_in: false });
    expect(setBanner).not.toHaveBeenCalled();
  });

  it('confirms a stored session and clears the banner', async () => {
    uploadInfo.mockResolvedValue(MEMBER_ANSWER);
    const { store, check, setBanner } = setUp({ user: STORED_SESSION });
    await check('tok-1', setBanner);
    expect(uploadInfo).toHaveBeenCalledWith('tok-1');
    expect(store.userInfo.value).toEqual(MEMBER_ANSWER.user);
    expect(store.uploadLimits.value).toEqual(MEMBER_LIMITS);
    expect(store.token.value).toBe('tok-1');
    expect(setBanner).toHaveBeenCalledExactlyOnceWith('');
  });

  it.each<[string, UploadInfoAnswer]>([
    ['logged_in false', { status: 200, user: { logged_in: false }, upload: { limits: {} } }],
    ['logged_in missing, status 401', { status: 401, user: {} }],
  ])('ends a session the service no longer accepts (%s)', async (_, answer) => {
    uploadInfo.mockResolvedValue(answer);
    const { storage, store, check, setBanner } = setUp({
      user: STORED_SESSION,
      tavrin_accounts: '[]',
    });
    await check('tok-1', setBanner);
    expect(store.token.value).toBe('');
    expect(storage.getItem('user')).toBeNull();
    expect(storage.getItem('tavrin_accounts')).toBe('[]');
    expect(setBanner).toHaveBeenCalledExactlyOnceWith(EXPIRED);
    expect(store.userInfo.value).toBeNull();
  });

  it('changes nothing when the status is not 200', async () => {
    const { store, check, setBanner } = setUp({ user: STORED_SESSION });
    store.setUserContext({ logged_in: true }, MEMBER_LIMITS);
    for (const [token, answer] of [
      ['tok-1', { status: 500, user: { logged_in: true }, upload: { limits: GUEST_LIMITS } }],
      ['tok-1', { status: 503 }],
      ['tok-1', {}],
      ['', { status: 429, user: { logged_in: false }, upload: { limits: GUEST_LIMITS } }],
    ] as const) {
      uploadInfo.mockResolvedValueOnce(answer);
      await check(token, setBanner);
    }
    expect(store.token.value).toBe('tok-1');
    expect(store.uploadLimits.value).toEqual(MEMBER_LIMITS);
    expect(setBanner).not.toHaveBeenCalled();
  });
});

describe('a check that fails', () => {
  it.each<[string, () => Promise<unknown>]>([
    ['an unreachable service', () => Promise.reject(new TypeError('Failed to fetch'))],
    ['an answer that is not JSON', () => Promise.reject(new SyntaxError('Unexpected token <'))],
    ['status 200 without user', async () => ({ status: 200, upload: { limits: GUEST_LIMITS } })],
    ['status 200 without upload', async () => ({ status: 200, user: { logged_in: true } })],
    ['a JSON null', async () => null],
    ['a JSON list', async () => [MEMBER_ANSWER]],
    ['a JSON number', async () => 200],
    ['a JSON text', async () => '{"status":200}'],
    ['a user that is not a record', async () => ({ status: 200, user: 'ann', upload: {} })],
  ])('with a token keeps the session and sets 60 files / 53 MB: %s', async (_, answer) => {
    uploadInfo.mockImplementation(answer);
    const { storage, store, check, setBanner } = setUp({ user: STORED_SESSION });
    await check('tok-1', setBanner);
    expect(store.token.value).toBe('tok-1');
    expect(storage.getItem('user')).toBe(STORED_SESSION);
    expect(store.uploadLimits.value).toEqual({ maxuploads: 60, maxfilesize: 53 });
    expect(store.userInfo.value).toEqual({
      logged_in: true,
      id: '',
      username: '',
      is_premium: false,
      features: { color: false, title: false },
    });
    expect(setBanner).not.toHaveBeenCalled();
  });

  it('without a token sets 5 files / 1 MB', async () => {
    uploadInfo.mockRejectedValue(new TypeError('Failed to fetch'));
    const { store, check, setBanner } = setUp();
    await check('', setBanner);
    expect(store.uploadLimits.value).toEqual({ maxuploads: 5, maxfilesize: 1 });
    expect(store.userInfo.value?.logged_in).toBe(false);
  });

  it('gives a fresh fallback each time', () => {
    const first = fallbackContext(true);
    first.uploadLimits.maxuploads = 1;
    expect(fallbackContext(true).uploadLimits).toEqual({ maxuploads: 60, maxfilesize: 53 });
    expect(fallbackContext(true).uploadLimits).not.toHaveProperty('storagelimit');
  });
});

describe('checks driven by the token', () => {
  it('follows an expiry with a guest check: two reports, two calls, banner kept', async () => {
    uploadInfo.mockImplementation(async (token) => (token ? { user: {} } : GUEST_ANSWER));
    const { storage, store, check, setBanner } = setUp({ user: STORED_SESSION });
    const running: Promise<void>[] = [];
    const stop = effect(() => {
      running.push(check(store.token.value, setBanner));
    });
    await running[0];
    await running[1];
    stop();

    expect(versionPing).toHaveBeenCalledTimes(2);
    expect(uploadInfo.mock.calls).toEqual([['tok-1'], [undefined]]);
    expect(storage.getItem('user')).toBeNull();
    expect(setBanner.mock.calls).toEqual([[EXPIRED]]);
    expect(store.uploadLimits.value).toEqual(GUEST_LIMITS);
  });

  it.each<[string, UploadInfoAnswer | Error]>([
    ['confirms the old session', MEMBER_ANSWER],
    ['says the old session expired', { status: 200, user: { logged_in: false } }],
    ['fails', new TypeError('Failed to fetch')],
  ])('ignores a late answer for an earlier token that %s', async (_, lateAnswer) => {
    const early = deferred<UploadInfoAnswer>();
    uploadInfo.mockReturnValueOnce(early.promise).mockResolvedValueOnce(GUEST_ANSWER);
    const { store, check, setBanner } = setUp({ user: STORED_SESSION });

    const earlier = check('tok-1', setBanner);
    store.logout();
    await check('', setBanner);
    if (lateAnswer instanceof Error) early.reject(lateAnswer);
    else early.resolve(lateAnswer);
    await earlier;

    expect(store.uploadLimits.value).toEqual(GUEST_LIMITS);
    expect(store.userInfo.value).toEqual({ logged_in: false });
    expect(setBanner).not.toHaveBeenCalled();
  });
});

describe('a refresh of the limits', () => {
  it('sends no version report and keeps the limits when the service cannot be reached', async () => {
    uploadInfo.mockResolvedValue(MEMBER_ANSWER);
    const { store, check, setBanner } = setUp({ user: STORED_SESSION });
    await check('tok-1', setBanner);
    versionPing.mockReset();
    uploadInfo.mockRejectedValue(new TypeError('Load failed'));
    await check('tok-1', setBanner, 'refresh');
    expect(versionPing).not.toHaveBeenCalled();
    expect(store.uploadLimits.value).toEqual(MEMBER_LIMITS);

    const fresher = { ...MEMBER_LIMITS, storageleft: 512 };
    uploadInfo.mockResolvedValue({ ...MEMBER_ANSWER, upload: { limits: fresher } });
    await check('tok-1', setBanner, 'refresh');
    expect(store.uploadLimits.value).toEqual(fresher);
  });

  it('still ends a session that has expired', async () => {
    uploadInfo.mockResolvedValue({ status: 200, user: { logged_in: false }, upload: {} });
    const { store, check, setBanner } = setUp({ user: STORED_SESSION });
    await check('tok-1', setBanner, 'refresh');
    expect(store.token.value).toBe('');
    expect(setBanner).toHaveBeenCalledWith(EXPIRED);
  });
});

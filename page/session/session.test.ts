import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { deferred } from '../testing/deferred';
import { testPage, type TestPage } from '../testing/page';

const MEMBER_LIMITS = { maxfilesize: 100, maxuploads: 200 };

let page: TestPage;
let stop: () => void;
let banners: string[];

beforeEach(() => {
  page = testPage();
  banners = [];
  page.service.getUserUploadInfo.mockResolvedValue({
    status: 200,
    user: { logged_in: false },
    upload: { limits: { maxfilesize: 1, maxuploads: 5 } },
  });
  stop = page.session.start((message) => banners.push(message));
});
afterEach(() => stop());

describe('a successful login', () => {
  it('asks for the upload limits once, through the check that the new token starts', async () => {
    const info = deferred<unknown>();
    page.service.loginRequest.mockResolvedValue({
      code: '0',
      app: { id: 7, username: 'Ann', token: 'tok' },
    });
    page.service.getUserUploadInfo.mockReturnValue(info.promise);
    let ended = false;
    const login = page.session.login('ann', 'pw').then((outcome) => {
      ended = true;
      return outcome;
    });
    await new Promise((resolve) => setTimeout(resolve, 0));

    expect(page.stores.auth.token.value).toBe('tok');
    expect(page.stores.auth.isLoading.value).toBe(true);
    expect(ended).toBe(false);

    info.resolve({ status: 200, user: { logged_in: true }, upload: { limits: MEMBER_LIMITS } });
    expect(await login).toEqual({ kind: 'success', text: 'Logged in successfully' });
    expect(page.stores.auth.isLoading.value).toBe(false);
    expect(page.stores.auth.uploadLimits.value).toEqual(MEMBER_LIMITS);
    expect(page.service.getUserUploadInfo.mock.calls).toEqual([[undefined], ['tok']]);
    expect(page.service.sendVersionPing).toHaveBeenCalledTimes(2);
    expect(banners).toEqual(['']);
  });
});

describe('a login answered with an odd value', () => {
  it.each<[string, unknown]>([
    ['null', null],
    ['a list', [{ code: '0', app: { token: 't' } }]],
    ['a number', 0],
    ['a text', '0'],
    ['an empty record', {}],
    ['code 0 with an app without token', { code: '0', app: { id: 1, username: 'ann' } }],
  ])('%s shows "Login failed" and stores nothing', async (_, answer) => {
    page.service.loginRequest.mockResolvedValue(answer);
    await expect(page.session.login('ann', 'pw')).resolves.toEqual({
      kind: 'error',
      text: 'Login failed',
    });
    expect(page.stores.auth.token.value).toBe('');
    expect(page.storage.getItem('user')).toBeNull();
    expect(page.stores.accounts.accounts.value).toEqual([]);
    expect(page.stores.auth.isLoading.value).toBe(false);
  });
});

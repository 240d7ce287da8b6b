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

describe('the limits after work', () => {
  const limitsAnswer = (storageleft: number) => ({
    status: 200,
    user: { logged_in: true },
    upload: { limits: { ...MEMBER_LIMITS, storagelimit: 1000, storageleft } },
  });
  const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

  beforeEach(async () => {
    page.service.getUserUploadInfo.mockResolvedValue(limitsAnswer(1000));
    page.stores.auth.setCredentials('7', 'ann', 'tok');
    await settle();
  });

  it('asks for them again once the last upload has ended, without a version report', async () => {
    const ends: ((answer: unknown) => void)[] = [];
    page.service.uploadImage.mockImplementation(() => new Promise((resolve) => ends.push(resolve)));
    const pings = page.service.sendVersionPing.mock.calls.length;
    const asked = () => page.service.getUserUploadInfo.mock.calls.length;
    const before = asked();
    const file = (name: string) => new File([new Uint8Array(10)], name, { type: 'image/png' });
    page.stores.uploads.addFiles([file('a.png'), file('b.png')]);
    page.service.getUserUploadInfo.mockResolvedValue(limitsAnswer(400));
    ends[0]?.({ files: { code: 200, name: 'a' } });
    await settle();
    expect(asked()).toBe(before);
    ends[1]?.({ files: { code: 200, name: 'b' } });
    await settle();
    expect(asked()).toBe(before + 1);
    expect(page.service.getUserUploadInfo).toHaveBeenLastCalledWith('tok');
    expect(page.stores.auth.uploadLimits.value?.storageleft).toBe(400);
    expect(page.service.sendVersionPing.mock.calls.length).toBe(pings);
    page.stores.uploads.dispose();
  });

  it('asks for them again when a sync run ends, keeping them when the service is gone', async () => {
    const { syncJobs, auth } = page.stores;
    syncJobs.addJob({
      id: '1',
      localPath: '/p',
      albumId: 'a',
      folderName: 'P',
      status: 'idle',
      fileCount: 0,
      syncedCount: 0,
    });
    const asked = page.service.getUserUploadInfo.mock.calls.length;
    page.service.getUserUploadInfo.mockRejectedValue(new TypeError('Load failed'));
    await syncJobs.runSync('1', 'tok');
    await settle();
    expect(page.service.getUserUploadInfo.mock.calls.length).toBe(asked + 1);
    expect(auth.uploadLimits.value?.storageleft).toBe(1000);
    expect(auth.token.value).toBe('tok');
  });
});

import { act, cleanup, fireEvent, screen } from '@testing-library/preact';
import type { ComponentChild } from 'preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { UploadLimits } from '../api/types';
import { KEYRING_ANSWER_MS, type AuthStore } from '../stores/auth-store';
import { fakeKeyring } from '../testing/fake-keyring';
import { renderInPage, testPage, type TestPage } from '../testing/page';
import { AppHeader } from './AppHeader';

let page: TestPage;
let auth: AuthStore;
const render = (ui: ComponentChild) => renderInPage(ui, page);

const limitsText = () => screen.queryByTestId('header-limits')?.textContent ?? null;

beforeEach(() => {
  page = testPage();
  auth = page.stores.auth;
});
afterEach(cleanup);

describe('AppHeader', () => {
  it('shows the logo from the image host', () => {
    render(<AppHeader />);
    const logo = screen.getByAltText('Tavrin');
    expect(logo.getAttribute('src')).toBe(`${__TAVRIN_IMAGE_HOST_URL__}/resources/images/logo.png`);
    expect(screen.getByText('Desktop')).toBeTruthy();
  });

  it('keeps the logo hidden until it has loaded', () => {
    render(<AppHeader />);
    const logo = screen.getByAltText('Tavrin');
    expect(logo.classList.contains('header-logo-loading')).toBe(true);
    fireEvent.load(logo);
    expect(logo.classList.contains('header-logo-loading')).toBe(false);
  });

  it('shows the name in text when the logo cannot load', () => {
    render(<AppHeader />);
    fireEvent.error(screen.getByAltText('Tavrin'));
    expect(screen.queryByAltText('Tavrin')).toBeNull();
    expect(screen.getByText('Tavrin')).toBeTruthy();
  });

  it.each<[string, UploadLimits, boolean, string]>([
    [
      'storage figures',
      { maxfilesize: 53, maxuploads: 60, storagelimit: 2048, storageleft: 1536 },
      false,
      'Max: 53MBUploads: 601.5 KB free of 2.0 KB',
    ],
    [
      'a fresh account',
      {
        maxfilesize: 53,
        maxuploads: 60,
        storagelimit: 100 * 1024 * 1024,
        storageleft: 100 * 1024 * 1024,
      },
      false,
      'Max: 53MBUploads: 60100.0 MB free of 100.0 MB',
    ],
    [
      'nothing left',
      { maxfilesize: 53, maxuploads: 60, storagelimit: 2048, storageleft: 0 },
      false,
      'Max: 53MBUploads: 600 B free of 2.0 KB',
    ],
    [
      'left missing',
      { maxfilesize: 53, maxuploads: 60, storagelimit: 2048 },
      false,
      'Max: 53MBUploads: 60— free of 2.0 KB',
    ],
    ['no storage limit', { maxfilesize: 1, maxuploads: 5 }, false, 'Max: 1MBUploads: 5'],
    ['premium', { maxfilesize: 200, maxuploads: 500 }, true, 'Max: 200MBUploads: 500Premium'],
  ])('limits with %s', (_case, limits, isPremium, text) => {
    auth.setUserContext({ logged_in: true, is_premium: isPremium }, limits);
    render(<AppHeader />);
    expect(limitsText()).toBe(text);
  });

  it('shows no limits and no premium badge without a limits record', () => {
    auth.setUserContext({ logged_in: true, is_premium: true }, null);
    render(<AppHeader />);
    expect(limitsText()).toBeNull();
    expect(screen.queryByText('Premium')).toBeNull();
  });

  it('offers Login without a user and the name with Logout with one', () => {
    render(<AppHeader />);
    fireEvent.click(screen.getByTestId('login-open'));
    expect(screen.getByTestId('login-dialog')).toBeTruthy();
    fireEvent.click(screen.getByTestId('login-close'));
    expect(screen.queryByTestId('login-dialog')).toBeNull();

    act(() => auth.setCredentials('7', 'demo', 'tok'));
    expect(screen.getByTestId('header-username').textContent).toBe('demo');
    expect(screen.queryByTestId('login-open')).toBeNull();

    fireEvent.click(screen.getByTestId('logout-button'));
    expect(auth.token.value).toBe('');
    expect(screen.getByTestId('login-open')).toBeTruthy();
  });

  describe('keyring hint', () => {
    const STORED = { user: '{"userId":"7","username":"demo","token":"tok"}' };

    it('after a refusal says the token is not in the keyring and moves it there', async () => {
      const keyring = fakeKeyring();
      keyring.refusing = true;
      page = testPage(STORED, undefined, keyring);
      auth = page.stores.auth;
      await auth.restore();
      render(<AppHeader />);
      expect(screen.getByTestId('header-keyring').textContent).toBe(
        'Not in keyringMove to keyring',
      );

      keyring.refusing = false;
      await act(async () => {
        fireEvent.click(screen.getByTestId('keyring-move'));
        await auth.keyringSettled();
      });
      expect(screen.queryByTestId('header-keyring')).toBeNull();
      expect([...keyring.items]).toEqual([['7', 'tok']]);
      expect(page.storage.getItem('user')).toBe('{"userId":"7","username":"demo"}');
    });

    it.each([
      ['a session', STORED, 'Keyring not answeringMove to keyring'],
      ['no session', { user: '{"userId":"7","username":"demo"}' }, 'Keyring not answering'],
    ])('says when the keyring does not answer, with %s', async (_, stored, text) => {
      vi.useFakeTimers();
      try {
        const keyring = fakeKeyring();
        keyring.silent = true;
        page = testPage(stored, undefined, keyring);
        auth = page.stores.auth;
        const restored = auth.restore();
        await vi.advanceTimersByTimeAsync(KEYRING_ANSWER_MS);
        await restored;
      } finally {
        vi.useRealTimers();
      }
      render(<AppHeader />);
      expect(screen.getByTestId('header-keyring').textContent).toBe(text);
    });

    it('says nothing when there is no keyring to reach', async () => {
      page = testPage(STORED, undefined, fakeKeyring({}, false));
      auth = page.stores.auth;
      await auth.restore();
      render(<AppHeader />);
      expect(screen.getByTestId('header-username').textContent).toBe('demo');
      expect(screen.queryByTestId('header-keyring')).toBeNull();
    });
  });
});

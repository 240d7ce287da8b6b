import { act, cleanup, fireEvent, screen, waitFor } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AppRoot } from './app';
import type { SessionCheck } from './session/check';
import type { AuthStore } from './stores/auth-store';
import { renderInPage, testPage, type TestPage } from './testing/page';

let sessionCheck: ReturnType<typeof vi.fn<SessionCheck>>;
let page: TestPage;
let auth: AuthStore;

function renderAt(path: string) {
  window.history.replaceState(null, '', path);
  return renderInPage(<AppRoot />, page);
}

const mainArea = () => screen.getByTestId('main-area');
const navLabels = () =>
  Array.from(document.querySelectorAll('.sidebar-link')).map((link) => link.textContent);
const activeNav = () => document.querySelector('.sidebar-link.active')?.getAttribute('data-testid');

beforeEach(() => {
  sessionCheck = vi.fn<SessionCheck>().mockResolvedValue(undefined);
  page = testPage({}, sessionCheck);
  auth = page.stores.auth;
});
afterEach(cleanup);

describe('main area', () => {
  it.each([
    ['/', 'drop-zone'],
    ['/?albumId=3&albumName=Trip', 'drop-zone'],
    ['/IMAGES/', 'Login to view your images'],
    ['/albums', 'Login to view your albums'],
    ['/Sync/', 'Login to use folder sync'],
  ])('%s shows its view', (path, expected) => {
    renderAt(path);
    const shown = expected.includes(' ')
      ? screen.getByText(expected)
      : screen.getByTestId(expected);
    expect(mainArea().contains(shown)).toBe(true);
  });

  it.each(['/unknown', '/images/12'])('%s leaves the main area empty under the frame', (path) => {
    renderAt(path);
    expect(mainArea().childElementCount).toBe(0);
    expect(screen.getByTestId('nav-upload')).toBeTruthy();
  });
});

describe('sidebar', () => {
  it('offers only Upload without a session and all four entries after login, in order', () => {
    renderAt('/');
    expect(navLabels()).toEqual(['⬆Upload']);
    act(() => auth.setCredentials('1', 'demo', 'tok'));
    expect(navLabels()).toEqual(['⬆Upload', '🖼My Images', '📁Albums', '🔄Folder Sync']);
    act(() => auth.logout());
    expect(navLabels()).toEqual(['⬆Upload']);
    expect(window.location.pathname).toBe('/');
  });

  it.each([
    ['/', 'nav-upload'],
    ['/?albumId=5&albumName=x', 'nav-upload'],
    ['/Images/', 'nav-images'],
    ['/images/12', 'nav-images'],
    ['/sync', 'nav-sync'],
    ['/unknown', undefined],
  ])('on %s marks %s active', (path, testId) => {
    auth.setCredentials('1', 'demo', 'tok');
    renderAt(path);
    expect(activeNav()).toBe(testId);
  });

  it('navigates by history without reloading, and follows back', async () => {
    auth.setCredentials('1', 'demo', 'tok');
    renderAt('/');
    const before = window.history.length;
    fireEvent.click(screen.getByTestId('nav-albums'));
    expect(window.location.pathname).toBe('/albums');
    expect(window.history.length).toBe(before + 1);
    expect(activeNav()).toBe('nav-albums');
    expect(screen.queryByTestId('drop-zone')).toBeNull();

    act(() => window.history.back());
    await waitFor(() => expect(screen.getByTestId('drop-zone')).toBeTruthy());
    expect(activeNav()).toBe('nav-upload');
  });

  it('leaves links to other windows to the browser', () => {
    renderAt('/');
    const link = document.createElement('a');
    link.href = '/register';
    link.target = '_blank';
    document.body.append(link);
    const click = new MouseEvent('click', { bubbles: true, cancelable: true, button: 0 });
    link.dispatchEvent(click);
    link.remove();
    expect(click.defaultPrevented).toBe(false);
    expect(window.location.pathname).toBe('/');
  });
});

describe('session check and banner', () => {
  it('runs on first show and on every token change, and shows what it reports', async () => {
    renderAt('/');
    expect(sessionCheck).toHaveBeenCalledTimes(1);
    expect(sessionCheck.mock.calls[0]?.[0]).toBe('');

    act(() => auth.setCredentials('1', 'demo', 'tok'));
    await waitFor(() => expect(sessionCheck).toHaveBeenCalledTimes(2));
    expect(sessionCheck.mock.calls[1]?.[0]).toBe('tok');

    const setBanner = sessionCheck.mock.calls[1]?.[1];
    act(() => setBanner?.('Your session expired. Please log in again.'));
    expect(screen.getByTestId('banner').textContent).toContain(
      'Your session expired. Please log in again.',
    );
    fireEvent.click(screen.getByText('Dismiss'));
    expect(screen.queryByTestId('banner')).toBeNull();
  });
});

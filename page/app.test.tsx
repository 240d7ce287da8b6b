import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AuthStore } from './api/auth-store';
import { runSessionCheck } from './api/session';
import { AppRoot } from './app';

vi.mock('./api/auth-store', async (importOriginal) => {
  const actual = await importOriginal<typeof import('./api/auth-store')>();
  const { memoryStorage } = await import('./api/memory-storage');
  return { ...actual, AuthStore: actual.createAuthStore(memoryStorage()) };
});
vi.mock('./api/session', () => ({ runSessionCheck: vi.fn() }));
vi.mock('./api/client', async (importOriginal) => ({
  ...(await importOriginal<typeof import('./api/client')>()),
  listAlbums: vi.fn(() => new Promise(() => undefined)),
  uploadImage: vi.fn(() => new Promise(() => undefined)),
  addImagesToAlbum: vi.fn(),
}));

const sessionCheck = vi.mocked(runSessionCheck);

function renderAt(path: string) {
  window.history.replaceState(null, '', path);
  return render(<AppRoot />);
}

const mainArea = () => screen.getByTestId('main-area');
const navLabels = () =>
  Array.from(document.querySelectorAll('.sidebar-link')).map((link) => link.textContent);
const activeNav = () => document.querySelector('.sidebar-link.active')?.getAttribute('data-testid');

beforeEach(() => {
  vi.clearAllMocks();
  sessionCheck.mockResolvedValue(undefined);
  AuthStore.logout();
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
    act(() => AuthStore.setCredentials('1', 'demo', 'tok'));
    expect(navLabels()).toEqual(['⬆Upload', '🖼My Images', '📁Albums', '🔄Folder Sync']);
    act(() => AuthStore.logout());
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
    AuthStore.setCredentials('1', 'demo', 'tok');
    renderAt(path);
    expect(activeNav()).toBe(testId);
  });

  it('navigates by history without reloading, and follows back', async () => {
    AuthStore.setCredentials('1', 'demo', 'tok');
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

    act(() => AuthStore.setCredentials('1', 'demo', 'tok'));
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

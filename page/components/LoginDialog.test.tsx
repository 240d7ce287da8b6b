import { act, cleanup, fireEvent, screen, waitFor } from '@testing-library/preact';
import type { ComponentChild } from 'preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { AccountsStore } from '../stores/accounts-store';
import type { AuthStore } from '../stores/auth-store';
import { deferred } from '../testing/deferred';
import { renderInPage, testPage, type FakeService, type TestPage } from '../testing/page';
import { LoginDialog } from './LoginDialog';

type LoginAnswer = Record<string, unknown>;
type UploadInfoAnswer = Record<string, unknown>;

let page: TestPage;
let auth: AuthStore;
let accounts: AccountsStore;
let login: FakeService['loginRequest'];
let uploadInfo: FakeService['getUserUploadInfo'];
let stopSession: () => void;

// The dialog inside a running session, as in the page: the session check follows the token.
const render = (ui: ComponentChild) => renderInPage(ui, page);

const usernameField = () => screen.getByTestId<HTMLInputElement>('login-username');
const passwordField = () => screen.getByTestId<HTMLInputElement>('login-password');
const message = () => screen.queryByTestId('login-message');
const quickLoginNames = () =>
  screen
    .queryAllByTestId('quick-login-row')
    .map((row) => row.querySelector('.quick-login-name')?.textContent);

function type(field: HTMLInputElement, value: string) {
  fireEvent.input(field, { target: { value } });
}

// Lets a chain of settled promises run to its end while timers are faked.
async function settle() {
  await act(async () => {
    for (let i = 0; i < 10; i++) await Promise.resolve();
  });
}

beforeEach(() => {
  page = testPage();
  ({ auth, accounts } = page.stores);
  login = page.service.loginRequest;
  uploadInfo = page.service.getUserUploadInfo;
  stopSession = page.session.start(() => undefined);
  uploadInfo.mockResolvedValue({
    status: 200,
    user: { logged_in: true },
    upload: { limits: { maxfilesize: 53, maxuploads: 60 } },
  });
});
afterEach(() => {
  cleanup();
  stopSession();
  vi.useRealTimers();
});

describe('quick login', () => {
  beforeEach(() => {
    accounts.addAccount('carol');
    accounts.addAccount('Bob');
  });

  it('shows while the user name is empty, most recent first', () => {
    render(<LoginDialog onClose={() => undefined} />);
    expect(quickLoginNames()).toEqual(['bob', 'carol']);
    type(usernameField(), 'x');
    expect(screen.queryByTestId('quick-login')).toBeNull();
    type(usernameField(), '');
    expect(quickLoginNames()).toEqual(['bob', 'carol']);
  });

  it('is absent without saved accounts', () => {
    accounts.removeAccount('bob');
    accounts.removeAccount('carol');
    render(<LoginDialog onClose={() => undefined} />);
    expect(screen.queryByTestId('quick-login')).toBeNull();
  });

  it('focuses the user name on open; choosing an account fills it and focuses the password', () => {
    render(<LoginDialog onClose={() => undefined} />);
    expect(document.activeElement).toBe(usernameField());
    fireEvent.click(screen.getAllByTestId('quick-login-row')[1]!);
    expect(usernameField().value).toBe('carol');
    expect(document.activeElement).toBe(passwordField());
    expect(screen.queryByTestId('quick-login')).toBeNull();
  });

  it('Remove forgets only that account and does not choose it', () => {
    render(<LoginDialog onClose={() => undefined} />);
    fireEvent.click(screen.getAllByTestId('quick-login-remove')[0]!);
    expect(accounts.accounts.value.map((a) => a.username)).toEqual(['carol']);
    expect(usernameField().value).toBe('');
    expect(quickLoginNames()).toEqual(['carol']);
  });
});

describe('submit', () => {
  it.each<{ case: string; answer: LoginAnswer | Error; text: string; kind: string }>([
    {
      case: 'wrong credentials',
      answer: { code: '2' },
      text: 'Wrong username or password',
      kind: 'error',
    },
    {
      case: 'wrong credentials, empty response',
      answer: { code: '2', response: '' },
      text: 'Wrong username or password',
      kind: 'error',
    },
    {
      case: 'wrong credentials with text',
      answer: { code: '2', response: 'Bad password' },
      text: 'Bad password',
      kind: 'error',
    },
    { case: 'other code', answer: { code: '5' }, text: 'Login failed', kind: 'error' },
    {
      case: 'other code with text',
      answer: { code: '5', response: 'Banned' },
      text: 'Banned',
      kind: 'error',
    },
    { case: 'code 0 without app', answer: { code: '0' }, text: 'Login failed', kind: 'error' },
    {
      case: 'network failure',
      answer: new TypeError('Load failed'),
      text: 'Network error. Please check your connection',
      kind: 'error',
    },
    {
      case: 'success',
      answer: { code: '0', app: { id: 42, username: 'Demo', token: 't0k' } },
      text: 'Logged in successfully',
      kind: 'success',
    },
  ])('$case shows "$text"', async ({ answer, text, kind }) => {
    if (answer instanceof Error) login.mockRejectedValue(answer);
    else login.mockResolvedValue(answer);
    render(<LoginDialog onClose={() => undefined} />);
    type(usernameField(), 'Demo ');
    type(passwordField(), 'p w&d');
    fireEvent.click(screen.getByTestId('login-submit'));
    await waitFor(() => expect(message()?.textContent).toBe(text));
    expect(message()?.className).toContain(kind);
    expect(login).toHaveBeenCalledWith('Demo ', 'p w&d');
    expect(auth.isLoading.value).toBe(false);
    expect(usernameField().value).toBe('Demo ');
  });

  it.each([
    ['', 'secret'],
    ['demo', ''],
  ])('with user name "%s" and password "%s" sends nothing', (name, password) => {
    render(<LoginDialog onClose={() => undefined} />);
    type(usernameField(), name);
    type(passwordField(), password);
    fireEvent.click(screen.getByTestId('login-submit'));
    expect(message()?.textContent).toBe('Please enter username and password');
    expect(login).not.toHaveBeenCalled();
  });

  it('Escape closes the dialog from either field', () => {
    const onClose = vi.fn();
    render(<LoginDialog onClose={onClose} />);
    fireEvent.keyDown(usernameField(), { key: 'Escape' });
    fireEvent.keyDown(passwordField(), { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(2);
  });

  it('Enter in either field submits, also while a login is running', async () => {
    const first = deferred<LoginAnswer>();
    login.mockReturnValueOnce(first.promise).mockResolvedValue({ code: '2' });
    render(<LoginDialog onClose={() => undefined} />);
    type(usernameField(), 'demo');
    type(passwordField(), 'x');
    fireEvent.keyDown(usernameField(), { key: 'Enter' });
    await waitFor(() =>
      expect(screen.getByTestId<HTMLButtonElement>('login-submit').disabled).toBe(true),
    );
    expect(screen.getByTestId('login-submit').textContent).toBe('Logging in...');
    fireEvent.keyDown(passwordField(), { key: 'Enter' });
    expect(login).toHaveBeenCalledTimes(2);
    await act(async () => first.resolve({ code: '5' }));
  });

  it('a success stores the session, remembers the name, loads the limits and closes 800 ms later', async () => {
    vi.useFakeTimers();
    const info = deferred<UploadInfoAnswer>();
    uploadInfo.mockReturnValue(info.promise);
    login.mockResolvedValue({ code: '0', app: { id: 42, username: 'Demo', token: 't0k' } });
    const onClose = vi.fn();
    render(<LoginDialog onClose={onClose} />);
    type(usernameField(), 'demo');
    type(passwordField(), 'demo123');
    fireEvent.click(screen.getByTestId('login-submit'));
    await settle();

    expect(auth.token.value).toBe('t0k');
    expect(auth.userId.value).toBe('42');
    expect(accounts.accounts.value[0]?.username).toBe('demo');
    expect(uploadInfo).toHaveBeenCalledWith('t0k');
    expect(screen.getByTestId('login-submit').textContent).toBe('Logging in...');

    const limits = { maxfilesize: 100, maxuploads: 200 };
    info.resolve({ status: 200, user: { logged_in: true }, upload: { limits } });
    await settle();
    expect(auth.uploadLimits.value).toEqual(limits);
    expect(message()?.textContent).toBe('Logged in successfully');
    expect(screen.getByTestId('login-submit').textContent).toBe('Login');

    act(() => void vi.advanceTimersByTime(799));
    expect(onClose).not.toHaveBeenCalled();
    act(() => void vi.advanceTimersByTime(1));
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('a failed limits call after login still succeeds', async () => {
    uploadInfo.mockRejectedValue(new Error('offline'));
    login.mockResolvedValue({ code: '0', app: { id: 1, username: 'demo', token: 't' } });
    render(<LoginDialog onClose={() => undefined} />);
    type(usernameField(), 'demo');
    type(passwordField(), 'x');
    fireEvent.click(screen.getByTestId('login-submit'));
    await waitFor(() => expect(message()?.textContent).toBe('Logged in successfully'));
    expect(auth.token.value).toBe('t');
  });

  it('a login finishing after the dialog was closed still stores the session', async () => {
    const answer = deferred<LoginAnswer>();
    login.mockReturnValue(answer.promise);
    const view = render(<LoginDialog onClose={() => undefined} />);
    type(usernameField(), 'demo');
    type(passwordField(), 'x');
    fireEvent.click(screen.getByTestId('login-submit'));
    view.unmount();
    await act(async () =>
      answer.resolve({ code: '0', app: { id: 1, username: 'demo', token: 'late' } }),
    );
    await waitFor(() => expect(auth.isLoading.value).toBe(false));
    expect(auth.token.value).toBe('late');
  });
});

it('Register opens the service registration page in a new window', () => {
  render(<LoginDialog onClose={() => undefined} />);
  const register = screen.getByTestId('login-register');
  expect(register.getAttribute('href')).toBe(`${__TAVRIN_SERVICE_URL__}/register`);
  expect(register.getAttribute('target')).toBe('_blank');
  expect(register.getAttribute('rel')).toBe('noopener noreferrer');
});

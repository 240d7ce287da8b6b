import { AccountsStore } from '../api/accounts-store';
import { AuthStore } from '../api/auth-store';
import { getUserUploadInfo, loginRequest } from '../api/client';
import type { LoginAnswer } from '../api/types';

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

async function loadUserContext(token: string): Promise<void> {
  try {
    const info = await getUserUploadInfo(token);
    if (info.status === 200)
      AuthStore.setUserContext(info.user ?? null, info.upload?.limits ?? null);
  } catch {
    // The session check that follows the token change fills the limits or the fallback.
  }
}

// One login attempt with the fields as typed. The loading flag stays set until the limits of a
// new session have been asked for, so the button keeps reading "Logging in..." until then.
export async function attemptLogin(username: string, password: string): Promise<LoginOutcome> {
  AuthStore.setLoading(true);
  try {
    let answer: LoginAnswer;
    try {
      answer = await loginRequest(username, password);
    } catch {
      return { kind: 'error', text: LOGIN_MESSAGES.network };
    }
    if (answer.code === '0' && answer.app) {
      const { id, username: name, token } = answer.app;
      AuthStore.setCredentials(String(id), name, token);
      AccountsStore.addAccount(name);
      await loadUserContext(token);
      return { kind: 'success', text: LOGIN_MESSAGES.success };
    }
    const fallback = answer.code === '2' ? LOGIN_MESSAGES.wrongCredentials : LOGIN_MESSAGES.failed;
    return { kind: 'error', text: answer.response || fallback };
  } finally {
    AuthStore.setLoading(false);
  }
}

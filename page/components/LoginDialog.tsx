import type { Ref } from 'preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import { useSession } from '../session/context';
import { LOGIN_MESSAGES, type LoginOutcome } from '../session/login';
import { useStores } from '../stores/context';
import { DialogFrame } from './DialogFrame';
import './login-dialog.css';

// The registration page is always the service's own, also while developing against a local page.
const REGISTER_URL = `${__TAVRIN_SERVICE_URL__}/register`;

const CLOSE_AFTER_SUCCESS_MS = 800;

function QuickLogin({ onChoose }: { onChoose: (username: string) => void }) {
  const { accounts } = useStores();
  return (
    <div class="quick-login" data-testid="quick-login">
      <div class="quick-login-caption">Quick login</div>
      <ul class="quick-login-list">
        {accounts.accounts.value.map((account) => (
          <li
            key={account.username}
            class="quick-login-row"
            data-testid="quick-login-row"
            onClick={() => onChoose(account.username)}
          >
            <button type="button" class="quick-login-choose">
              <span class="avatar" aria-hidden="true">
                {account.username.charAt(0).toUpperCase()}
              </span>
              <span class="quick-login-name">{account.username}</span>
            </button>
            <button
              type="button"
              class="quick-login-remove"
              data-testid="quick-login-remove"
              onClick={(event) => {
                event.stopPropagation();
                accounts.removeAccount(account.username);
              }}
            >
              Remove
            </button>
          </li>
        ))}
      </ul>
      <div class="divider-caption">Or enter credentials below</div>
    </div>
  );
}

interface LabelledInputProps {
  label: string;
  type: 'text' | 'password';
  autocomplete: string;
  placeholder: string;
  value: string;
  inputRef: Ref<HTMLInputElement>;
  onValue: (value: string) => void;
  onKeyDown: (event: KeyboardEvent) => void;
  testId: string;
}

function LabelledInput({ label, inputRef, onValue, testId, ...input }: LabelledInputProps) {
  return (
    <label class="field">
      <span class="field-label">{label}</span>
      <input
        {...input}
        ref={inputRef}
        class="input"
        onInput={(event) => onValue(event.currentTarget.value)}
        data-testid={testId}
      />
    </label>
  );
}

export function LoginDialog({ onClose }: { onClose: () => void }) {
  const { auth, accounts } = useStores();
  const session = useSession();
  const [username, setUsername] = useState('');
  const [password, setPassword] = useState('');
  const [message, setMessage] = useState<LoginOutcome | null>(null);
  const usernameField = useRef<HTMLInputElement>(null);
  const passwordField = useRef<HTMLInputElement>(null);
  const open = useRef(true);
  const closeTimer = useRef<ReturnType<typeof setTimeout>>();
  const isLoading = auth.isLoading.value;

  useEffect(() => {
    usernameField.current?.focus();
    return () => {
      open.current = false;
      clearTimeout(closeTimer.current);
    };
  }, []);

  const submit = async () => {
    if (!username || !password) {
      setMessage({ kind: 'error', text: LOGIN_MESSAGES.missingFields });
      return;
    }
    setMessage(null);
    const outcome = await session.login(username, password);
    if (!open.current) return;
    setMessage(outcome);
    if (outcome.kind === 'success') {
      clearTimeout(closeTimer.current);
      closeTimer.current = setTimeout(onClose, CLOSE_AFTER_SUCCESS_MS);
    }
  };

  const submitOnEnter = (event: KeyboardEvent) => {
    if (event.key !== 'Enter' || event.isComposing) return;
    event.preventDefault();
    void submit();
  };

  const chooseAccount = (name: string) => {
    setUsername(name);
    passwordField.current?.focus();
  };

  const showQuickLogin = accounts.accounts.value.length > 0 && username === '';

  return (
    <DialogFrame
      title="Login to Tavrin"
      titleId="login-title"
      testId="login-dialog"
      closeTestId="login-close"
      onClose={onClose}
    >
      {showQuickLogin && <QuickLogin onChoose={chooseAccount} />}
      <div class="form">
        <LabelledInput
          label="Username"
          type="text"
          autocomplete="username"
          placeholder="Enter your username"
          value={username}
          inputRef={usernameField}
          onValue={setUsername}
          onKeyDown={submitOnEnter}
          testId="login-username"
        />
        <LabelledInput
          label="Password"
          type="password"
          autocomplete="current-password"
          placeholder="Enter your password"
          value={password}
          inputRef={passwordField}
          onValue={setPassword}
          onKeyDown={submitOnEnter}
          testId="login-password"
        />
        {message && (
          <div
            class={`message-box ${message.kind}`}
            role={message.kind === 'error' ? 'alert' : 'status'}
            data-testid="login-message"
          >
            {message.text}
          </div>
        )}
        <button
          type="button"
          class="btn-primary btn-block"
          disabled={isLoading}
          onClick={() => void submit()}
          data-testid="login-submit"
        >
          {isLoading ? 'Logging in...' : 'Login'}
        </button>
      </div>
      <div class="register-block">
        <div class="register-caption">Don't have an account?</div>
        <a
          class="btn-secondary btn-block"
          href={REGISTER_URL}
          target="_blank"
          rel="noopener noreferrer"
          data-testid="login-register"
        >
          Register on Tavrin
        </a>
      </div>
      <div class="dialog-footer">Login to get higher upload limits and manage your images</div>
    </DialogFrame>
  );
}

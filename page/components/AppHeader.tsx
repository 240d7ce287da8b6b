import { useState } from 'preact/hooks';
import { useStores } from '../stores/context';
import type { UploadLimits } from '../api/types';
import type { AuthStore } from '../stores/auth-store';
import { formatStorageBytes } from './format-bytes';
import { LoginDialog } from './LoginDialog';
import './app-header.css';

const LOGO_URL = `${__TAVRIN_IMAGE_HOST_URL__}/resources/images/logo.png`;

// What is left, said as such: two bare figures side by side read as "full" on a fresh account.
// Nothing left is 0 B, not the dash of a figure the service did not send.
export function storageText(left: number | undefined, limit: number): string {
  const free = left === 0 ? '0 B' : formatStorageBytes(left);
  return `${free} free of ${formatStorageBytes(limit)}`;
}

function LimitsGroup({ limits, isPremium }: { limits: UploadLimits; isPremium: boolean }) {
  return (
    <div class="header-limits" data-testid="header-limits">
      <span>Max: {`${limits.maxfilesize ?? ''}MB`}</span>
      <span>Uploads: {limits.maxuploads ?? ''}</span>
      {limits.storagelimit != null && (
        <span class="header-storage" data-testid="header-storage" title="Storage on the service">
          {storageText(limits.storageleft, limits.storagelimit)}
        </span>
      )}
      {isPremium && <span class="badge-premium">Premium</span>}
    </div>
  );
}

// Beside the user name: the session token is kept in the app's own storage rather than in the
// desktop's keyring, because the user refused the keyring or it did not answer.
function KeyringHint({ auth, loggedIn }: { auth: AuthStore; loggedIn: boolean }) {
  const state = auth.keyringState.value;
  if (state !== 'refused' && state !== 'unanswered') return null;
  if (state === 'refused' && !loggedIn) return null;
  const text = state === 'refused' ? 'Not in keyring' : 'Keyring not answering';
  const why =
    state === 'refused'
      ? "The keyring was refused, so the session token is kept in this app's own storage."
      : "The keyring did not answer (it may be waiting on a prompt), so the session token is kept in this app's own storage.";
  return (
    <span class="header-keyring" data-testid="header-keyring" data-state={state}>
      <span class="header-keyring-text" title={why}>
        {text}
      </span>
      {loggedIn && (
        <button
          type="button"
          class="btn-keyring"
          title="Keep the session token in the desktop's keyring"
          onClick={() => void auth.moveTokenToKeyring()}
          data-testid="keyring-move"
        >
          Move to keyring
        </button>
      )}
    </span>
  );
}

// Offline, the logo cannot load: show its name in text rather than a broken-image mark, and keep
// the image invisible until it has loaded so that mark is never drawn.
function Logo() {
  const [state, setState] = useState<'loading' | 'loaded' | 'failed'>('loading');
  if (state === 'failed') return <span class="header-logo-text">Tavrin</span>;
  return (
    <img
      class={state === 'loaded' ? 'header-logo' : 'header-logo header-logo-loading'}
      src={LOGO_URL}
      alt="Tavrin"
      onLoad={() => setState('loaded')}
      onError={() => setState('failed')}
    />
  );
}

export function AppHeader() {
  const [loginOpen, setLoginOpen] = useState(false);
  const { auth } = useStores();
  const username = auth.username.value;
  const limits = auth.uploadLimits.value;
  const isPremium = auth.userInfo.value?.is_premium === true;

  return (
    <>
      <header class="app-header">
        <div class="header-brand">
          <Logo />
          <span class="header-title">Desktop</span>
        </div>
        <div class="header-right">
          {limits && <LimitsGroup limits={limits} isPremium={isPremium} />}
          {username ? (
            <div class="header-user">
              <span class="header-username" data-testid="header-username">
                {username}
              </span>
              <KeyringHint auth={auth} loggedIn />
              <button
                type="button"
                class="btn-logout"
                onClick={() => auth.logout()}
                data-testid="logout-button"
              >
                Logout
              </button>
            </div>
          ) : (
            <>
              <KeyringHint auth={auth} loggedIn={false} />
              <button
                type="button"
                class="btn-login"
                onClick={() => setLoginOpen(true)}
                data-testid="login-open"
              >
                Login
              </button>
            </>
          )}
        </div>
      </header>
      {loginOpen && <LoginDialog onClose={() => setLoginOpen(false)} />}
    </>
  );
}

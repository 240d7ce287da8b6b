// First, so that the page-wide rules come before the sheets of the views that refine them.
import './base.css';
import { render } from 'preact';
import { serviceClient } from './api/client';
import { bridgeKeyring } from './bridge/keyring';
import { AppRoot } from './app';
import { PageProviders } from './providers';
import { createSession } from './session/session';
import { createStores } from './stores/context';
import { followSyncInPage, pageSyncDeps } from './sync/page-host';
import { followTrayInPage } from './tray-actions';

// A file dropped outside the drop zone would otherwise make the web view open it in place of the
// page, discarding the whole page state.
for (const type of ['dragover', 'drop'] as const) {
  window.addEventListener(type, (event) => event.preventDefault());
}

const stores = createStores(window.localStorage, {
  service: serviceClient,
  sync: pageSyncDeps,
  keyring: window.__TAVRIN_BRIDGE__ ? bridgeKeyring : null,
});
followSyncInPage(stores.syncJobs);
if (window.__TAVRIN_BRIDGE__) followTrayInPage(stores);
const session = createSession(stores, serviceClient);

// The first session check waits for the token from the keyring, which answers or is given up on
// within a short wait (an unlock prompt, say): then the page starts without it and the token, once
// given, starts the session as a login would.
const restored = stores.auth.restore();

const root = document.getElementById('root');
if (root) {
  void restored.then(() =>
    render(
      <PageProviders stores={stores} session={session} service={serviceClient}>
        <AppRoot />
      </PageProviders>,
      root,
    ),
  );
}

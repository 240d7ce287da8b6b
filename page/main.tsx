import { render } from 'preact';
import { serviceClient } from './api/client';
import { AppRoot } from './app';
import { PageProviders } from './providers';
import { createSession } from './session/session';
import { createStores } from './stores/context';
import { followSyncInPage, pageSyncHost } from './sync/page-host';
import './styles.css';

// A file dropped outside the drop zone would otherwise make the web view open it in place of the
// page, discarding the whole page state.
for (const type of ['dragover', 'drop'] as const) {
  window.addEventListener(type, (event) => event.preventDefault());
}

const stores = createStores(window.localStorage, {
  service: serviceClient,
  syncHost: pageSyncHost,
});
followSyncInPage(stores.syncJobs);
const session = createSession(stores, serviceClient);

const root = document.getElementById('root');
if (root) {
  render(
    <PageProviders stores={stores} session={session} service={serviceClient}>
      <AppRoot />
    </PageProviders>,
    root,
  );
}

// The page's stores as one value, handed to the views through a context: the page creates one set
// over its local storage (main.tsx), tests create their own over a memory storage.
import { createContext } from 'preact';
import { useContext } from 'preact/hooks';
import { syncService, type SyncServiceClient } from '../sync/service';
import { createSyncJobsStore, type SyncJobsStore } from '../sync/store';
import type { SyncHost } from '../sync/types';
import { createAccountsStore, type AccountsStore } from './accounts-store';
import { createAuthStore, type AuthStore } from './auth-store';
import type { TokenKeyring } from './token-keyring';
import {
  createUploadQueueStore,
  type UploadQueueStore,
  type UploadService,
} from './upload-queue-store';

export interface Stores {
  auth: AuthStore;
  accounts: AccountsStore;
  uploads: UploadQueueStore;
  syncJobs: SyncJobsStore;
}

export interface StoreDeps {
  // The service calls that stores make themselves: the page's client, or a stand-in in tests.
  service: UploadService & SyncServiceClient;
  // What folder sync reaches on the page's host: the bridge, timers, the console.
  syncHost: SyncHost;
  // Where the session token is kept instead of local storage; none: local storage keeps it.
  keyring?: TokenKeyring | null;
}

export function createStores(storage: Storage, deps: StoreDeps): Stores {
  const auth = createAuthStore(storage, deps.keyring ?? null);
  return {
    auth,
    accounts: createAccountsStore(storage),
    uploads: createUploadQueueStore(auth, deps.service),
    syncJobs: createSyncJobsStore(storage, {
      ...deps.syncHost,
      ...syncService(deps.service),
      ...deps.syncHost.albumCalls,
    }),
  };
}

export const StoresContext = createContext<Stores | null>(null);
export const StoresProvider = StoresContext.Provider;

export function useStores(): Stores {
  const stores = useContext(StoresContext);
  if (!stores) throw new Error('useStores needs a StoresProvider above it');
  return stores;
}

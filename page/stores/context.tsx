// The page's stores as one value, handed to the views through a context: the page creates one set
// over its local storage (main.tsx), tests create their own over a memory storage.
import { createContext } from 'preact';
import { useContext } from 'preact/hooks';
import { createSyncJobsStore, type SyncJobsStore } from '../sync/store';
import type { SyncDeps } from '../sync/types';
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
  service: UploadService;
  // What folder sync reaches: the host, which makes the service calls of a run, timers, the
  // console.
  sync: SyncDeps;
  // Where the session token is kept instead of local storage; none: local storage keeps it.
  keyring?: TokenKeyring | null;
}

export function createStores(storage: Storage, deps: StoreDeps): Stores {
  const auth = createAuthStore(storage, deps.keyring ?? null);
  return {
    auth,
    accounts: createAccountsStore(storage),
    uploads: createUploadQueueStore(auth, deps.service),
    syncJobs: createSyncJobsStore(storage, deps.sync),
  };
}

export const StoresContext = createContext<Stores | null>(null);
export const StoresProvider = StoresContext.Provider;

export function useStores(): Stores {
  const stores = useContext(StoresContext);
  if (!stores) throw new Error('useStores needs a StoresProvider above it');
  return stores;
}

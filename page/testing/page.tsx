// Test set-up: the page's stores over a memory storage, a session, and a stand-in for every
// service call (by default a call that never answers), all fresh for each test.
import { render } from '@testing-library/preact';
import type { ComponentChild } from 'preact';
import { vi, type Mock } from 'vitest';
import type { ServiceClient } from '../api/client';
import { PageProviders } from '../providers';
import type { SessionCheck } from '../session/check';
import { createSession, type Session } from '../session/session';
import { createStores, type Stores } from '../stores/context';
import { memoryStorage } from '../stores/memory-storage';
import type { TokenKeyring } from '../stores/token-keyring';
import { fakeWorld } from '../sync/fake-deps';

export type FakeService = { [Name in keyof ServiceClient]: Mock<ServiceClient[Name]> };

const never = () => new Promise<never>(() => undefined);

export function fakeService(): FakeService {
  return {
    getUserUploadInfo: vi.fn<ServiceClient['getUserUploadInfo']>(never),
    loginRequest: vi.fn<ServiceClient['loginRequest']>(never),
    uploadImage: vi.fn<ServiceClient['uploadImage']>(never),
    listAlbums: vi.fn<ServiceClient['listAlbums']>(never),
    viewAlbum: vi.fn<ServiceClient['viewAlbum']>(never),
    createAlbum: vi.fn<ServiceClient['createAlbum']>(never),
    createFolder: vi.fn<ServiceClient['createFolder']>(never),
    addImagesToAlbum: vi.fn<ServiceClient['addImagesToAlbum']>(never),
    listMyImages: vi.fn<ServiceClient['listMyImages']>(never),
    searchMyImages: vi.fn<ServiceClient['searchMyImages']>(never),
    deleteImage: vi.fn<ServiceClient['deleteImage']>(never),
    sendVersionPing: vi.fn<ServiceClient['sendVersionPing']>(),
  };
}

export interface TestPage {
  storage: Storage;
  service: FakeService;
  stores: Stores;
  session: Session;
}

// `check` replaces the session check, for tests of what drives it; `keyring` is where the session
// token goes (none: local storage keeps it).
export function testPage(
  stored: Record<string, string> = {},
  check?: SessionCheck,
  keyring: TokenKeyring | null = null,
): TestPage {
  const storage = memoryStorage(stored);
  const service = fakeService();
  const stores = createStores(storage, { service, sync: fakeWorld().deps, keyring });
  const session = createSession(stores, service, check);
  return { storage, service, stores, session };
}

export function renderInPage(ui: ComponentChild, page: TestPage) {
  return render(
    <PageProviders stores={page.stores} session={page.session} service={page.service}>
      {ui}
    </PageProviders>,
  );
}

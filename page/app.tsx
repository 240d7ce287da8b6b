import type { ComponentType } from 'preact';
import { useEffect, useState } from 'preact/hooks';
import { AppHeader } from './components/AppHeader';
import { Banner } from './components/Banner';
import { keepSelectAllInFields } from './components/select-all';
import { Sidebar } from './components/Sidebar';
import { UpdateBanner } from './components/UpdateBanner';
import { matchRoute, pageLocation, startRouter, type RouteName } from './router';
import { useSession } from './session/context';
import { AlbumsView } from './views/albums/AlbumsView';
import { FolderSyncView } from './views/FolderSyncView';
import { MyImagesView } from './views/images/MyImagesView';
import { UploadView } from './views/upload/UploadView';
import './app.css';

const VIEWS: Record<RouteName, ComponentType> = {
  upload: UploadView,
  images: MyImagesView,
  albums: AlbumsView,
  sync: FolderSyncView,
};

function MainArea() {
  const route = matchRoute(pageLocation.value.path);
  const View = route ? VIEWS[route] : null;
  return (
    <main class="app-main" data-testid="main-area">
      {View && <View />}
    </main>
  );
}

export function AppRoot() {
  const [banner, setBanner] = useState('');
  const session = useSession();

  useEffect(() => startRouter(), []);
  useEffect(() => keepSelectAllInFields(document), []);

  useEffect(() => session.start(setBanner), [session]);

  return (
    <div class="app-frame">
      {banner && <Banner message={banner} onDismiss={() => setBanner('')} />}
      <UpdateBanner />
      <AppHeader />
      <div class="app-body">
        <Sidebar />
        <MainArea />
      </div>
    </div>
  );
}

import { LoggedOutNotice } from '../components/LoggedOutNotice';
import { useStores } from '../stores/context';

// Placeholder until the full view lands: shows the logged-out invitation only.
export function FolderSyncView() {
  const { auth } = useStores();
  if (!auth.token.value) return <LoggedOutNotice text="Login to use folder sync" />;
  return <div class="view" />;
}

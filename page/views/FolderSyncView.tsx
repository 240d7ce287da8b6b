import { AuthStore } from '../api/auth-store';
import { LoggedOutNotice } from '../components/LoggedOutNotice';

// Placeholder until the full view lands: shows the logged-out invitation only.
export function FolderSyncView() {
  if (!AuthStore.token.value) return <LoggedOutNotice text="Login to use folder sync" />;
  return <div class="view" />;
}

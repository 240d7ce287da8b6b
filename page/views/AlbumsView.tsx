import { AuthStore } from '../api/auth-store';
import { LoggedOutNotice } from '../components/LoggedOutNotice';

// Placeholder until the full view lands: shows the logged-out invitation only.
export function AlbumsView() {
  if (!AuthStore.token.value) return <LoggedOutNotice text="Login to view your albums" />;
  return <div class="view" />;
}

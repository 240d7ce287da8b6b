import { AuthStore } from '../api/auth-store';
import { LoggedOutNotice } from '../components/LoggedOutNotice';

// Placeholder until the full view lands: shows the logged-out invitation only.
export function MyImagesView() {
  if (!AuthStore.token.value) return <LoggedOutNotice text="Login to view your images" />;
  return <div class="view" />;
}

import { LoggedOutNotice } from '../components/LoggedOutNotice';
import { useStores } from '../stores/context';

// Placeholder until the full view lands: shows the logged-out invitation only.
export function AlbumsView() {
  const { auth } = useStores();
  if (!auth.token.value) return <LoggedOutNotice text="Login to view your albums" />;
  return <div class="view" />;
}

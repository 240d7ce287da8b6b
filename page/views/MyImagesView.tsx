import { LoggedOutNotice } from '../components/LoggedOutNotice';
import { useStores } from '../stores/context';

// Placeholder until the full view lands: shows the logged-out invitation only.
export function MyImagesView() {
  const { auth } = useStores();
  if (!auth.token.value) return <LoggedOutNotice text="Login to view your images" />;
  return <div class="view" />;
}

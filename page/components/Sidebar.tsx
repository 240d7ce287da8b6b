import { useStores } from '../stores/context';
import { isRouteActive, pageLocation } from '../router';
import './sidebar.css';

const NAV_ENTRIES = [
  { route: '/', label: 'Upload', icon: '\u2B06', needsLogin: false, testId: 'nav-upload' },
  {
    route: '/images',
    label: 'My Images',
    icon: '\u{1F5BC}',
    needsLogin: true,
    testId: 'nav-images',
  },
  { route: '/albums', label: 'Albums', icon: '\u{1F4C1}', needsLogin: true, testId: 'nav-albums' },
  { route: '/sync', label: 'Folder Sync', icon: '\u{1F504}', needsLogin: true, testId: 'nav-sync' },
] as const;

export function Sidebar() {
  const { auth } = useStores();
  const loggedIn = auth.token.value !== '';
  const path = pageLocation.value.path;
  return (
    <nav class="sidebar" aria-label="Main">
      {NAV_ENTRIES.filter((entry) => loggedIn || !entry.needsLogin).map((entry) => {
        const active = isRouteActive(entry.route, path);
        return (
          <a
            key={entry.route}
            href={entry.route}
            class={active ? 'sidebar-link active' : 'sidebar-link'}
            aria-current={active ? 'page' : undefined}
            title={entry.label}
            data-testid={entry.testId}
          >
            <span class="sidebar-icon" aria-hidden="true">
              {entry.icon}
            </span>
            <span class="sidebar-label">{entry.label}</span>
          </a>
        );
      })}
    </nav>
  );
}

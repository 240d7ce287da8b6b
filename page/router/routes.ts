// Route names and path rules shared by the sidebar and the main area.

export type RouteName = 'upload' | 'images' | 'albums' | 'sync';

export const ROUTES: readonly { readonly path: string; readonly name: RouteName }[] = [
  { path: '/', name: 'upload' },
  { path: '/images', name: 'images' },
  { path: '/albums', name: 'albums' },
  { path: '/sync', name: 'sync' },
];

// Letter case and one trailing "/" do not matter; the root stays "/".
export function normalizePath(path: string): string {
  const lower = path.toLowerCase();
  const trimmed = lower.endsWith('/') ? lower.slice(0, -1) : lower;
  return trimmed === '' ? '/' : trimmed;
}

export function matchRoute(path: string): RouteName | null {
  const normalized = normalizePath(path);
  return ROUTES.find((route) => route.path === normalized)?.name ?? null;
}

// The root is active only on "/" itself; other entries also for paths below them.
export function isRouteActive(routePath: string, currentPath: string): boolean {
  const normalized = normalizePath(currentPath);
  if (routePath === '/') return normalized === '/';
  return normalized === routePath || normalized.startsWith(`${routePath}/`);
}

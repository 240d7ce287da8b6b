// Native calls are rare, so the bridge and chooser modules load on first use.
import type { OpenDialogOptions } from './dialog';

type Core = typeof import('./core');

let loadedCore: Core | undefined;

// Once the bridge has loaded, a call leaves at once rather than after the page's pending
// microtasks (a redraw, say): a sync run's next call then reaches the host while the view draws.
export function invokeCommand<T = unknown>(
  cmd: string,
  args: Record<string, unknown> = {},
): Promise<T> {
  if (loadedCore) return loadedCore.invoke<T>(cmd, args);
  return import('./core').then((core) => {
    loadedCore = core;
    return core.invoke<T>(cmd, args);
  });
}

export async function openDialog(options: OpenDialogOptions): Promise<string | string[] | null> {
  const { open } = await import('./dialog');
  return open(options);
}

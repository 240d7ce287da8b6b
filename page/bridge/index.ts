// Native calls are rare, so the bridge and chooser modules load on first use.
import type { OpenDialogOptions } from './dialog';

export async function invokeCommand<T = unknown>(
  cmd: string,
  args: Record<string, unknown> = {},
): Promise<T> {
  const { invoke } = await import('./core');
  return invoke<T>(cmd, args);
}

export async function openDialog(options: OpenDialogOptions): Promise<string | string[] | null> {
  const { open } = await import('./dialog');
  return open(options);
}

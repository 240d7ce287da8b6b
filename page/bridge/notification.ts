// Notifications are rare, so the bridge module loads on first use.

// A desktop notification through the host ("notification:notify"); rejects with the host's
// failure text, e.g. when the desktop has no notification service to hand it to.
export async function notify(title: string, body: string): Promise<void> {
  const { invoke } = await import('./core');
  await invoke<null>('notification:notify', { title, body });
}

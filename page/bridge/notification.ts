// A desktop notification through the host; rejects with the host's failure text, e.g. when the
// desktop has no notification service to hand it to. Loaded on first use, like the other native
// calls.
export async function notify(title: string, body: string): Promise<void> {
  const { invoke } = await import('./core');
  await invoke<null>('notification:notify', { title, body });
}

// Always "granted": a running desktop application may show notifications.
export async function permission(): Promise<'granted' | 'denied'> {
  const { invoke } = await import('./core');
  return invoke<'granted' | 'denied'>('notification:permission');
}

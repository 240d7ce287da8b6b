// A desktop notification through the host; rejects with the host's failure text, e.g. when the
// desktop has no notification service to hand it to. Loaded on first use, like the other native
// calls.
// `id` names the notification for `cancel`; a later one with the same id replaces it.
export async function notify(title: string, body: string, id?: string): Promise<void> {
  const { invoke } = await import('./invoke');
  await invoke('notification:notify', id === undefined ? { title, body } : { title, body, id });
}

// Withdraws the notification sent with `id`, if the desktop still shows it.
export async function cancel(id: string): Promise<void> {
  const { invoke } = await import('./invoke');
  await invoke('notification:cancel', { id });
}

// Always "granted": a running desktop application may show notifications.
export async function permission(): Promise<'granted' | 'denied'> {
  const { invoke } = await import('./invoke');
  return invoke('notification:permission');
}

// Loaded on first use, like the other native calls.
export async function notify(title: string, body: string): Promise<void> {
  const { invoke } = await import('./core');
  await invoke('notification:notify', { title, body });
}

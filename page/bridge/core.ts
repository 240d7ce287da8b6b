// The host injects a frozen bridge object before any page script runs; commands travel over it.
export interface NativeBridge {
  invoke(cmd: string, args: Record<string, unknown>, options?: unknown): Promise<unknown>;
}

declare global {
  interface Window {
    __TAVRIN_BRIDGE__?: NativeBridge;
  }
}

// Answers come as unknown: the typed invoke checks each one against the command list before any
// caller reads it.
export function invoke(
  cmd: string,
  args: Record<string, unknown> = {},
  options?: unknown,
): Promise<unknown> {
  const bridge = window.__TAVRIN_BRIDGE__;
  if (!bridge) return Promise.reject('Command bridge is not available');
  return bridge.invoke(cmd, args, options);
}

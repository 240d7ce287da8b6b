// Native calls are rare, so the bridge and chooser modules load on first use.
import type { OpenDialogOptions } from './dialog';
import type { AnswerOf, ArgsOf, ArgsParameter, CommandName } from './invoke';

type Typed = typeof import('./invoke');

let loadedTyped: Typed | undefined;

// Once the bridge has loaded, a call leaves at once rather than after the page's pending
// microtasks (a redraw, say): a sync run's next call then reaches the host while the view draws.
function withTyped<T>(call: (typed: Typed) => Promise<T>): Promise<T> {
  if (loadedTyped) return call(loadedTyped);
  return import('./invoke').then((typed) => {
    loadedTyped = typed;
    return call(typed);
  });
}

export function invoke<K extends CommandName>(
  name: K,
  ...args: ArgsParameter<K>
): Promise<AnswerOf<K>> {
  return withTyped((typed) => typed.invoke(name, ...args));
}

// For a caller whose own failure, or own reading, stands for an answer that does not fit.
export function invokeReading<K extends CommandName>(
  name: K,
  args: ArgsOf<K>,
  misfit: (answer: unknown) => AnswerOf<K>,
): Promise<AnswerOf<K>> {
  return withTyped((typed) => typed.invokeReading(name, args, misfit));
}

export async function openDialog(options: OpenDialogOptions): Promise<string | string[] | null> {
  const { open } = await import('./dialog');
  return open(options);
}

import type { ReadonlySignal } from '@preact/signals';
import { useEffect, useState } from 'preact/hooks';
import { followCalmly } from '../../sync/calm';

// The signal's value for drawing, updated at a pace the eye can follow (see followCalmly).
export function useCalmValue<T>(source: ReadonlySignal<T>): T {
  const [state, setState] = useState({ source, value: source.peek() });
  useEffect(
    () => followCalmly(source, state.value, (value) => setState({ source, value })),
    [source],
  );
  return state.source === source ? state.value : source.peek();
}

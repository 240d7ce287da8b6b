// Items handed on as they are pushed, to one reader that waits while there are none; the reading
// ends once the queue has been ended and emptied. With `merge`, the items that piled up while the
// reader was busy come to it as one.
export interface AsyncQueue<T> extends AsyncIterable<T> {
  push(item: T): void;
  end(): void;
}

export function asyncQueue<T>(merge?: (waiting: T[]) => T): AsyncQueue<T> {
  const items: T[] = [];
  let ended = false;
  let wake: (() => void) | undefined;
  const changed = () => {
    wake?.();
    wake = undefined;
  };
  return {
    push(item) {
      items.push(item);
      changed();
    },
    end() {
      ended = true;
      changed();
    },
    async *[Symbol.asyncIterator]() {
      for (;;) {
        if (items.length > 1 && merge) {
          yield merge(items.splice(0));
        } else if (items.length > 0) {
          yield items.shift() as T;
        } else if (ended) {
          return;
        } else {
          await new Promise<void>((resolve) => {
            wake = resolve;
          });
        }
      }
    },
  };
}

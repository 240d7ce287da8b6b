// The one way the page reads and writes local storage: a value decoded once at creation and
// written on every change, before the change is published.
import { signal, type ReadonlySignal } from '@preact/signals';

export interface StoredForm<T> {
  // The value as stored, or null to remove the key.
  encode(value: T): string | null;
  // The parsed JSON found in storage, or undefined when it is not a usable value.
  decode(stored: unknown): T | undefined;
}

export interface PersistentValue<T> {
  readonly value: ReadonlySignal<T>;
  set(next: T): void;
}

function readStored<T>(storage: Storage, key: string, form: StoredForm<T>): T | undefined {
  try {
    const text = storage.getItem(key);
    return text === null ? undefined : form.decode(JSON.parse(text));
  } catch {
    // Unreadable JSON counts as absent; the stored text is left as it is.
    return undefined;
  }
}

function writeStored<T>(storage: Storage, key: string, form: StoredForm<T>, value: T): void {
  const text = form.encode(value);
  try {
    if (text === null) storage.removeItem(key);
    else storage.setItem(key, text);
  } catch {
    // A full or refused storage keeps the page working; the value just won't outlive it.
  }
}

// A signal read once from storage; every change is written to storage before it is published.
export function persistentValue<T>(
  storage: Storage,
  key: string,
  form: StoredForm<T>,
  absent: T,
): PersistentValue<T> {
  const current = signal<T>(readStored(storage, key, form) ?? absent);
  return {
    value: current,
    set(next) {
      writeStored(storage, key, form, next);
      current.value = next;
    },
  };
}

export function jsonForm<T>(decode: (stored: unknown) => T | undefined): StoredForm<T> {
  return { encode: (value) => JSON.stringify(value), decode };
}

export { isRecord } from '../api/answers';

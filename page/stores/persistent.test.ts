import { effect } from '@preact/signals';
import { describe, expect, it } from 'vitest';
import { memoryStorage } from './memory-storage';
import { isRecord, jsonForm, persistentValue, type StoredForm } from './persistent';

const counterForm: StoredForm<number | null> = {
  encode: (value) => (value === null ? null : JSON.stringify({ count: value })),
  decode: (stored) =>
    isRecord(stored) && typeof stored.count === 'number' ? stored.count : undefined,
};

describe('reading at creation', () => {
  it.each([
    ['a missing key', undefined, -1],
    ['a stored value', '{"count":3}', 3],
    ['unreadable JSON', '{"count":', -1],
    ['JSON of another shape', '[1,2]', -1],
  ])('%s', (_, stored, expected) => {
    const storage = memoryStorage(stored === undefined ? {} : { counter: stored });
    const counter = persistentValue(storage, 'counter', counterForm, -1);
    expect(counter.value.value).toBe(expected);
    expect(storage.getItem('counter')).toBe(stored ?? null);
  });

  it('counts a storage that refuses reads as empty', () => {
    const storage = memoryStorage();
    storage.getItem = () => {
      throw new DOMException('denied', 'SecurityError');
    };
    expect(persistentValue(storage, 'counter', counterForm, -1).value.value).toBe(-1);
  });
});

describe('changes', () => {
  it('are in storage before anyone sees them', () => {
    const storage = memoryStorage();
    const counter = persistentValue(storage, 'counter', counterForm, null);
    const seenInStorage: (string | null)[] = [];
    const stop = effect(() => {
      void counter.value.value;
      seenInStorage.push(storage.getItem('counter'));
    });
    counter.set(5);
    counter.set(null);
    stop();
    expect(seenInStorage).toEqual([null, '{"count":5}', null]);
  });

  it('overwrite unreadable stored text', () => {
    const storage = memoryStorage({ list: 'not json' });
    const list = persistentValue(
      storage,
      'list',
      jsonForm((stored) => (Array.isArray(stored) ? (stored as string[]) : undefined)),
      [],
    );
    list.set(['a']);
    expect(storage.getItem('list')).toBe('["a"]');
  });

  it('still reach the page when storage refuses the write', () => {
    const storage = memoryStorage();
    storage.setItem = () => {
      throw new DOMException('full', 'QuotaExceededError');
    };
    const counter = persistentValue(storage, 'counter', counterForm, null);
    counter.set(7);
    expect(counter.value.value).toBe(7);
  });
});

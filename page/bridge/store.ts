// The host's settings store: one JSON file per store, named by `path` (a plain file name; the host
// refuses anything that would leave its store directory). Changes stay in memory until `save`.
import { invoke } from './core';

export type StoreValue =
  null | boolean | number | string | StoreValue[] | { [key: string]: StoreValue };

export class Store {
  constructor(readonly path: string) {}

  private call<T>(operation: string, args: Record<string, unknown> = {}): Promise<T> {
    return invoke<T>(`store:${operation}`, { path: this.path, ...args });
  }

  load = (): Promise<null> => this.call('load');
  get = (key: string): Promise<StoreValue> => this.call('get', { key });
  set = (key: string, value: StoreValue): Promise<null> => this.call('set', { key, value });
  has = (key: string): Promise<boolean> => this.call('has', { key });
  delete = (key: string): Promise<boolean> => this.call('delete', { key });
  keys = (): Promise<string[]> => this.call('keys');
  values = (): Promise<StoreValue[]> => this.call('values');
  entries = (): Promise<[string, StoreValue][]> => this.call('entries');
  length = (): Promise<number> => this.call('length');
  clear = (): Promise<null> => this.call('clear');
  reset = (): Promise<null> => this.call('reset');
  reload = (): Promise<null> => this.call('reload');
  save = (): Promise<null> => this.call('save');
}

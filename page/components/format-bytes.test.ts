import { describe, expect, it } from 'vitest';
import { formatFileSize, formatStorageBytes } from './format-bytes';

describe('formatStorageBytes (header)', () => {
  it.each([
    [undefined, '—'],
    [0, '—'],
    [1, '1 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1536, '1.5 KB'],
    [2048, '2.0 KB'],
    [1075, '1.0 KB'], // 1.0498 KB
    [1076, '1.1 KB'], // 1.0508 KB
    [1024 * 1024 - 1, '1024.0 KB'],
    [1024 * 1024, '1.0 MB'],
    [1024 * 1024 * 1.25, '1.3 MB'], // half rounds up
    [1024 * 1024 * 1024, '1.0 GB'],
    [1024 * 1024 * 1024 * 10.25, '10.3 GB'],
  ])('%s bytes read %s', (bytes, text) => {
    expect(formatStorageBytes(bytes)).toBe(text);
  });
});

describe('formatFileSize (upload queue)', () => {
  it.each([
    [0, '0 B'],
    [1, '1 B'],
    [1023, '1023 B'],
    [1024, '1 KB'],
    [1536, '2 KB'], // half rounds up
    [1535, '1 KB'],
    [1024 * 1024 - 1, '1024 KB'],
    [1572864, '1.5 MB'],
    [1024 * 1024, '1.0 MB'],
    [53 * 1024 * 1024, '53.0 MB'],
    [1024 * 1024 * 1024, '1.0 GB'],
    [1024 * 1024 * 1024 * 2.25, '2.3 GB'],
  ])('%s bytes read %s', (bytes, text) => {
    expect(formatFileSize(bytes)).toBe(text);
  });
});

import { describe, expect, it } from 'vitest';
import { folderLabels } from './folder-labels';

describe('folder labels', () => {
  it.each([
    ['plain names stay whole', ['Beach', 'City'], ['Beach', 'City']],
    [
      'paths that begin alike show their distinct ends',
      ['2023/summer/beach', '2023/summer/city', '2023/winter'],
      ['…/beach', '…/city', '…/winter'],
    ],
    [
      'a shared last part takes in as much of the front as tells them apart',
      ['2023/summer', '2024/summer', 'trips/2023/summer'],
      ['2023/summer', '2024/summer', 'trips/2023/summer'],
    ],
    [
      'an end that is also another folder’s whole name is not enough',
      ['2023/beach', 'beach'],
      ['2023/beach', 'beach'],
    ],
    ['a trailing or doubled slash is not an end', ['a/', 'b//c'], ['a/', '…/c']],
    ['one folder with a path', ['2023/summer/beach'], ['…/beach']],
  ])('%s', (_name, names, labels) => {
    expect(folderLabels(names)).toEqual(labels);
  });
});

import { describe, expect, it } from 'vitest';
import { filterAlbums } from './album-filter';

const ALBUMS = [
  { id: '1', title: 'Holidays' },
  { id: '2', title: 'Work notes' },
  { id: '3', title: 'HOLI' },
  { id: '4', title: 'Crème brûlée' },
];

describe('album filter', () => {
  it.each([
    { filter: '', ids: ['1', '2', '3', '4'] },
    { filter: 'hol', ids: ['1', '3'] },
    { filter: 'HOL', ids: ['1', '3'] },
    { filter: ' ', ids: ['2', '4'] },
    { filter: ' hol', ids: [] },
    { filter: 'k n', ids: ['2'] },
    { filter: 'BRÛ', ids: ['4'] },
    { filter: 'nothing', ids: [] },
  ])('"$filter" passes $ids', ({ filter, ids }) => {
    expect(filterAlbums(ALBUMS, filter).map((album) => album.id)).toEqual(ids);
  });
});

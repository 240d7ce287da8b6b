import { describe, expect, it } from 'vitest';
import { menuPosition } from './menu-placement';

describe('context menu placement', () => {
  // entries count separators too: the album menu has four entries and one separator.
  it.each([
    { name: 'room everywhere', w: 900, h: 700, x: 100, y: 120, entries: 5, left: 100, top: 120 },
    {
      name: 'near the right edge',
      w: 800,
      h: 600,
      x: 700,
      y: 100,
      entries: 5,
      left: 600,
      top: 100,
    },
    { name: 'at the right edge', w: 800, h: 600, x: 800, y: 100, entries: 3, left: 600, top: 100 },
    {
      name: 'just fits on the right',
      w: 800,
      h: 600,
      x: 600,
      y: 10,
      entries: 3,
      left: 600,
      top: 10,
    },
    {
      name: '20 px above the bottom',
      w: 800,
      h: 600,
      x: 10,
      y: 580,
      entries: 5,
      left: 10,
      top: 420,
    },
    {
      name: 'folder menu at bottom',
      w: 800,
      h: 600,
      x: 10,
      y: 580,
      entries: 3,
      left: 10,
      top: 492,
    },
    {
      name: 'bottom-right corner',
      w: 900,
      h: 700,
      x: 890,
      y: 690,
      entries: 5,
      left: 700,
      top: 520,
    },
    {
      name: 'window smaller than menu',
      w: 150,
      h: 100,
      x: 20,
      y: 50,
      entries: 5,
      left: -50,
      top: -80,
    },
    { name: 'no entries', w: 600, h: 500, x: 20, y: 500, entries: 0, left: 20, top: 500 },
  ])('$name', ({ w, h, x, y, entries, left, top }) => {
    expect(menuPosition({ x, y, entryCount: entries, windowWidth: w, windowHeight: h })).toEqual({
      left,
      top,
    });
  });
});

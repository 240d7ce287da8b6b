import { describe, expect, it } from 'vitest';
import tableText from '../../../contract/image-types.json?raw';
import {
  ACCEPTED_EXTENSIONS,
  FILE_CHOOSER_ACCEPT,
  filesToAdd,
  queueLimitsFrom,
  sortBatch,
} from './add-files';

const MB = 1024 * 1024;
const file = (name: string, size = 1000) => ({ name, size });
const names = (files: { name: string }[]) => files.map((f) => f.name);

describe('filesToAdd', () => {
  const limits = queueLimitsFrom({ maxfilesize: 10, maxuploads: 60 });

  it.each([
    {
      case: 'room for two of five: only the first two are considered',
      queue: 58,
      batch: ['a.png', 'b.png', 'c.png', 'd.png', 'e.png'],
      added: ['a.png', 'b.png'],
    },
    {
      case: 'a refused file among those considered does not let a later one in',
      queue: 58,
      batch: ['a.png', 'b.txt', 'c.png', 'd.png', 'e.png'],
      added: ['a.png'],
    },
    { case: 'full queue ignores the batch', queue: 60, batch: ['a.png'], added: [] },
    { case: 'over-full queue ignores the batch', queue: 61, batch: ['a.png'], added: [] },
    { case: 'capital extension', queue: 0, batch: ['PHOTO.JPG'], added: ['PHOTO.JPG'] },
    { case: 'name without a dot', queue: 0, batch: ['photo'], added: [] },
    { case: 'a dotless name is its own extension', queue: 0, batch: ['png'], added: ['png'] },
    { case: 'ico is accepted', queue: 0, batch: ['favicon.ico'], added: ['favicon.ico'] },
    {
      case: 'last dot decides',
      queue: 0,
      batch: ['a.png.exe', 'b.exe.webp'],
      added: ['b.exe.webp'],
    },
    { case: 'trailing dot', queue: 0, batch: ['a.png.'], added: [] },
    {
      case: 'every accepted extension',
      queue: 0,
      batch: ['1.jpg', '2.jpeg', '3.png', '4.gif', '5.ico', '6.webp', '7.bmp', '8.svg'],
      added: ['1.jpg', '2.jpeg', '3.png', '4.gif', '5.ico', '6.webp'],
    },
  ])('$case', ({ queue, batch, added }) => {
    expect(
      names(
        filesToAdd(
          batch.map((n) => file(n)),
          queue,
          limits,
        ),
      ),
    ).toEqual(added);
  });

  it('accepts exactly the largest size and refuses one byte more', () => {
    const batch = [file('exact.png', 10 * MB), file('over.png', 10 * MB + 1)];
    expect(names(filesToAdd(batch, 0, limits))).toEqual(['exact.png']);
  });
});

describe('files left out of a batch', () => {
  const limits = queueLimitsFrom({ maxfilesize: 10, maxuploads: 3 });

  it.each([
    { case: 'all accepted', queue: 0, batch: [file('a.png')], leftOut: [] },
    {
      case: 'each refusal with its reason, in batch order',
      queue: 1,
      batch: [file('big.jpg', 10 * MB + 1), file('notes.txt'), file('ok.png'), file('late.png')],
      leftOut: [
        { name: 'big.jpg', reason: 'too-large' },
        { name: 'notes.txt', reason: 'not-accepted' },
        // Behind the two considered, though those two were refused.
        { name: 'ok.png', reason: 'queue-full' },
        { name: 'late.png', reason: 'queue-full' },
      ],
    },
    {
      case: 'a full queue leaves out the whole batch, whatever each file is',
      queue: 3,
      batch: [file('a.png'), file('b.txt')],
      leftOut: [
        { name: 'a.png', reason: 'queue-full' },
        { name: 'b.txt', reason: 'queue-full' },
      ],
    },
  ])('$case', ({ queue, batch, leftOut }) => {
    const sorted = sortBatch(batch, queue, limits);
    expect(sorted.leftOut).toEqual(leftOut);
    expect(sorted.accepted.length + sorted.leftOut.length).toBe(batch.length);
  });
});

describe('queueLimitsFrom', () => {
  it.each([
    ['no record', null, 53 * MB, 60],
    ['missing fields', {}, 53 * MB, 60],
    ['zero fields', { maxfilesize: 0, maxuploads: 0 }, 53 * MB, 60],
    ['guest fallback', { maxfilesize: 1, maxuploads: 5 }, 1 * MB, 5],
  ])('%s', (_case, record, maxFileBytes, queueLimit) => {
    expect(queueLimitsFrom(record)).toMatchObject({ maxFileBytes, queueLimit });
  });

  it('the chooser accepts the same extensions', () => {
    expect(FILE_CHOOSER_ACCEPT).toBe('.jpg,.jpeg,.png,.gif,.ico,.webp');
  });
});

describe('the image types', () => {
  it('are those of the table the host reads, in its order', () => {
    const table = JSON.parse(tableText) as { types: { extension: string }[] };
    const extensions = table.types.map((type) => type.extension);
    expect(ACCEPTED_EXTENSIONS).toEqual(extensions);
    expect(FILE_CHOOSER_ACCEPT).toBe(extensions.map((extension) => `.${extension}`).join(','));
    const limits = queueLimitsFrom(null);
    const batch = extensions.map((extension) => file(`a.${extension.toUpperCase()}`));
    expect(filesToAdd(batch, 0, limits)).toEqual(batch);
  });
});

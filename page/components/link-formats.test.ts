import { describe, expect, it } from 'vitest';
import table from '../../contract/link-formats.json';
import { LINK_FORMATS, formatLink, type LinkFormat } from './link-formats';

describe('formatLink', () => {
  it('offers every format of the shared table, and only those', () => {
    expect(table.formats.map((entry) => entry.format)).toEqual(LINK_FORMATS);
  });

  // The same cases the host's command line is held to.
  it.each(table.cases)('$format of $url named $name', ({ format, url, name, link }) => {
    expect(formatLink(format as LinkFormat, url, name)).toBe(link);
  });
});

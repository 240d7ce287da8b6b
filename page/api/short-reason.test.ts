import { describe, expect, it } from 'vitest';
import { MOST_REASON_CHARACTERS, serverErrorText, shortReason } from './short-reason';

const filler = '<p>The upstream server did not answer in time.</p>\n'.repeat(60);

describe('short reasons', () => {
  it.each<[string, string, string]>([
    ['a plain reason', 'File too large', 'File too large'],
    ['line breaks and tabs', 'first\r\n\tsecond\n', 'first second'],
    [
      'an error page with a title',
      `<!DOCTYPE html>\n<html><head><title>502  Bad\nGateway</title></head><body>${filler}</body></html>`,
      '502 Bad Gateway',
    ],
    [
      'an error page with only a heading',
      `<html><body><h1>Service <em>Unavailable</em></h1>${filler}</body></html>`,
      'Service Unavailable',
    ],
    [
      'an error page with neither',
      '<html><head><style>p{}</style></head><body><p>Bad&nbsp;gateway &amp; more</p></body></html>',
      'Bad gateway & more',
    ],
    ['a title with entities', '<title>Fehler &#8211; &quot;Tor&quot;</title>', 'Fehler – "Tor"'],
    ['an empty page', '<html><body></body></html>', ''],
    ['nothing', '', ''],
    [
      'a text that only mentions a tag',
      'expected <title> in the request',
      'expected <title> in the request',
    ],
  ])('%s', (_, text, reason) => {
    expect(shortReason(text)).toBe(reason);
  });

  it('cuts a long text to one short line, never inside a character', () => {
    const long = `${'x'.repeat(MOST_REASON_CHARACTERS - 2)}😀😀😀 and more`;
    const reason = shortReason(long);
    expect(Array.from(reason)).toHaveLength(MOST_REASON_CHARACTERS);
    expect(reason).toBe(`${'x'.repeat(MOST_REASON_CHARACTERS - 2)}😀…`);
  });

  it('names the status alone when the answer says nothing', () => {
    expect(serverErrorText(502, '<html></html>')).toBe('Server error (502)');
    expect(serverErrorText(500, 'oops')).toBe('Server error (500): oops');
  });
});

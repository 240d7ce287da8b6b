import { describe, expect, it } from 'vitest';
import { formatLink, type LinkFormat } from './link-formats';

const url = 'https://i.example/ab/cat.png';

describe('formatLink', () => {
  it.each<[LinkFormat, string, string, string]>([
    ['url', url, 'cat.png', url],
    ['markdown', url, 'cat.png', `![cat.png](${url})`],
    ['html', url, 'cat.png', `<img src="${url}" alt="cat.png">`],
    ['bbcode', url, 'cat.png', `[img]${url}[/img]`],
    // names and links that would break out of the surrounding syntax
    ['markdown', url, 'a [b] c.png', `![a \\[b\\] c.png](${url})`],
    ['markdown', 'https://i.example/a (1).png', 'x', '![x](https://i.example/a%20%281%29.png)'],
    [
      'html',
      'https://i.example/a.png?x=1&y="2"',
      `"><script>.png`,
      '<img src="https://i.example/a.png?x=1&amp;y=&quot;2&quot;" alt="&quot;&gt;&lt;script&gt;.png">',
    ],
    ['bbcode', 'https://i.example/[x].png', 'x', '[img]https://i.example/%5Bx%5D.png[/img]'],
  ])('%s of %s named %s', (format, link, name, expected) => {
    expect(formatLink(format, link, name)).toBe(expected);
  });
});

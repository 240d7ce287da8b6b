import { afterEach, describe, expect, it } from 'vitest';
import { keepSelectAllInFields } from './select-all';

let stop = () => undefined as void;
afterEach(() => {
  stop();
  document.body.innerHTML = '';
});

function press(target: Element, init: KeyboardEventInit): boolean {
  const event = new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init });
  target.dispatchEvent(event);
  return event.defaultPrevented;
}

describe('Ctrl+A', () => {
  it.each([
    ['a heading', '<h2 id="t">My Images</h2>', { ctrlKey: true, key: 'a' }, true],
    ['a button', '<button id="t">Search</button>', { ctrlKey: true, key: 'A' }, true],
    ['a checkbox', '<input id="t" type="checkbox">', { metaKey: true, key: 'a' }, true],
    ['a text field', '<input id="t" type="text">', { ctrlKey: true, key: 'a' }, false],
    ['a password field', '<input id="t" type="password">', { ctrlKey: true, key: 'a' }, false],
    ['a text area', '<textarea id="t"></textarea>', { ctrlKey: true, key: 'a' }, false],
    ['a plain A', '<h2 id="t">Albums</h2>', { key: 'a' }, false],
    ['Ctrl+C', '<h2 id="t">Albums</h2>', { ctrlKey: true, key: 'c' }, false],
  ])('on %s, refuses to select the whole window: %s', (_name, html, init, refused) => {
    document.body.innerHTML = html;
    stop = keepSelectAllInFields(document);
    expect(press(document.getElementById('t')!, init)).toBe(refused);
  });

  it('is the web view’s own again once stopped', () => {
    document.body.innerHTML = '<h2 id="t">Albums</h2>';
    keepSelectAllInFields(document)();
    expect(press(document.getElementById('t')!, { ctrlKey: true, key: 'a' })).toBe(false);
  });
});

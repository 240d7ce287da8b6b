import { describe, expect, it } from 'vitest';
import { clientTagFor, osWordFor, requestBaseFor } from './platform';

const SERVICE = 'https://service.example';

describe('request base', () => {
  it.each([
    ['http:', 'localhost', ''],
    ['https:', 'localhost', ''],
    ['tavrin:', 'localhost', SERVICE],
    ['http:', '127.0.0.1', SERVICE],
    ['https:', 'localhost.example', SERVICE],
    ['https:', 'tavrin.example', SERVICE],
  ])('%s//%s requests from "%s"', (protocol, hostname, base) => {
    expect(requestBaseFor({ protocol, hostname }, SERVICE)).toBe(base);
  });
});

const LINUX_WEBKIT =
  'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Safari/605.1.15';
const ANDROID = 'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 Chrome/120 Mobile';
const IPHONE = 'Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X) AppleWebKit/605.1.15';
const IPAD = 'Mozilla/5.0 (iPad; CPU OS 17_0 like Mac OS X) AppleWebKit/605.1.15';
const WINDOWS = 'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36';
const MAC = 'Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0) AppleWebKit/605.1.15';
const BARE = 'SomeAgent/1.0 (Plan9)';

describe('platform words from the user agent', () => {
  it.each([
    [LINUX_WEBKIT, 'linux', 'linux'],
    [ANDROID, 'android', 'linux'],
    [IPHONE, 'ios', 'macos'],
    [IPAD, 'ios', 'macos'],
    [WINDOWS, 'windows', 'windows'],
    [MAC, 'macos', 'macos'],
    [BARE, 'desktop', 'unknown'],
    ['', 'desktop', 'unknown'],
  ])('%s → client tag %s, os word %s', (agent, tag, os) => {
    expect(clientTagFor(agent)).toBe(tag);
    expect(osWordFor(agent)).toBe(os);
  });
});

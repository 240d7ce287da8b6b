import { describe, expect, it } from 'vitest';
import { isRouteActive, matchRoute } from './routes';

describe('matchRoute', () => {
  it.each([
    ['/', 'upload'],
    ['', 'upload'],
    ['/images', 'images'],
    ['/IMAGES', 'images'],
    ['/images/', 'images'],
    ['/Albums/', 'albums'],
    ['/sync', 'sync'],
    ['/images/12', null],
    ['/images//', null],
    ['/imagesx', null],
    ['/unknown', null],
    ['/index.html', null],
  ])('%s shows %s', (path, route) => {
    expect(matchRoute(path)).toBe(route);
  });
});

describe('isRouteActive', () => {
  it.each([
    ['/', '/', true],
    ['/', '/images', false],
    ['/', '/unknown', false],
    ['/images', '/images', true],
    ['/images', '/Images/', true],
    ['/images', '/images/12', true],
    ['/images', '/imagesx', false],
    ['/images', '/', false],
    ['/sync', '/sync/jobs/3', true],
  ])('entry %s on path %s: %s', (route, path, active) => {
    expect(isRouteActive(route, path)).toBe(active);
  });
});

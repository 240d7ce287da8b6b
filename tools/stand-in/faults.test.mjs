import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { Misbehaviour } from './misbehaviour.mjs';
import { solidPng } from './png.mjs';
import { getJson, login, postJson, standInState, useStandIn } from './test-support.mjs';

const service = useStandIn();

/** @param {unknown} rule */
const misbehave = (rule) => postJson(service.url, '/__misbehave', rule);

/**
 * Sends an upload and tells what the client saw: the status and `Retry-After`, or the failure.
 * @param {string} name
 * @param {{ token?: string, size?: number }} [options]
 */
async function tryUpload(name, { token = '', size = 0 } = {}) {
  const form = new FormData();
  const bytes = size > 0 ? new Uint8Array(size) : new Uint8Array(solidPng(4, 4, [9, 9, 9]));
  form.append('file', new Blob([bytes], { type: 'image/png' }), name);
  try {
    const response = await fetch(`${service.url}/api/upload/file/json/?reply=json`, {
      method: 'POST',
      headers: token ? { 'User-Token': token } : {},
      body: form,
      signal: AbortSignal.timeout(1500),
    });
    await response.arrayBuffer();
    return { status: response.status, retryAfter: response.headers.get('retry-after') };
  } catch (error) {
    return { failed: error instanceof Error ? error.name : String(error) };
  }
}

/** @param {string} title */
const storedCount = async (title) =>
  (await standInState(service.url)).images.filter(
    (/** @type {{ title: string }} */ image) => image.title === title,
  ).length;

describe('faults on uploads', () => {
  for (const { fault, retryAfter, seen, stored } of [
    { fault: 'http500', seen: { status: 500, retryAfter: null }, stored: 0 },
    { fault: 'http404', seen: { status: 404, retryAfter: null }, stored: 0 },
    { fault: 'http503', retryAfter: 7, seen: { status: 503, retryAfter: '7' }, stored: 0 },
    {
      fault: 'http429',
      retryAfter: 'Sun, 03 Jan 2027 15:00:00 GMT',
      seen: { status: 429, retryAfter: 'Sun, 03 Jan 2027 15:00:00 GMT' },
      stored: 0,
    },
    { fault: 'drop-mid-body', seen: { failed: 'TypeError' }, stored: 0 },
    { fault: 'drop-after-body', seen: { failed: 'TypeError' }, stored: 1 },
    { fault: 'stall', seen: { failed: 'TimeoutError' }, stored: 0 },
  ]) {
    test(`${fault}: the client sees ${JSON.stringify(seen)} and ${stored} image is stored`, async () => {
      const set = await misbehave({ mode: fault, paths: ['/api/upload'], retryAfter });
      assert.equal(set.status, 200, JSON.stringify(set.body));
      const token = await login(service.url, 'demo', 'demo123');
      assert.deepEqual(
        await tryUpload('shot.png', { token, size: fault === 'stall' ? 4 << 20 : 0 }),
        seen,
      );
      assert.equal(await storedCount('shot'), stored);
      const log = (await getJson(service.url, '/__log')).body;
      assert.equal(log.at(-1).fault, fault);
      assert.equal((await getJson(service.url, '/__faults')).body[fault], 1);
    });
  }

  test('named files are faulted and other files go through, on the same path', async () => {
    await misbehave({ mode: 'http503', paths: ['/api/upload'], files: ['bad one.png'] });
    assert.deepEqual(await tryUpload('good.png'), { status: 200, retryAfter: null });
    assert.deepEqual(await tryUpload('bad one.png'), { status: 503, retryAfter: null });
    assert.deepEqual(await tryUpload('good.png', { size: 64 * 1024 }), {
      status: 200,
      retryAfter: null,
    });
    assert.equal(await storedCount('good'), 2, 'a peeked body is still read in full');
    assert.equal((await getJson(service.url, '/__faults')).body.http503, 1);
  });

  test('a reset forgets the counts and the faults', async () => {
    await misbehave({ mode: 'http500' });
    await tryUpload('a.png');
    await fetch(`${service.url}/__reset`, { method: 'POST' });
    const counts = (await getJson(service.url, '/__faults')).body;
    assert.ok(Object.values(counts).every((count) => count === 0));
    assert.deepEqual(await tryUpload('a.png'), { status: 200, retryAfter: null });
  });
});

describe('fault rates', () => {
  /**
   * @param {Record<string, unknown>} rule
   * @param {number} requests
   */
  const decisions = (rule, requests) => {
    const misbehaviour = new Misbehaviour();
    assert.deepEqual(misbehaviour.configure(rule), { ok: true });
    const given = Array.from({ length: requests }, () => misbehaviour.decide('/api/upload/file'));
    return { given, counts: misbehaviour.counts() };
  };

  test('the same seed faults the same requests; another seed others', () => {
    const rule = { mode: 'mixed', kinds: ['http500', 'drop-after-body'], rate: 0.3, seed: 7 };
    const first = decisions(rule, 200);
    assert.deepEqual(decisions(rule, 200), first);
    assert.notDeepEqual(decisions({ ...rule, seed: 8 }, 200).given, first.given);
  });

  test('about the rate is faulted, every kind of the mix among them, and counted', () => {
    const { given, counts } = decisions(
      { mode: 'mixed', kinds: ['http500', 'http503', 'http429', 'drop-after-body'], rate: 0.05 },
      10_000,
    );
    const faulted = given.filter((fault) => fault !== 'normal').length;
    assert.ok(faulted > 400 && faulted < 600, `${faulted} of 10,000`);
    for (const kind of /** @type {const} */ ([
      'http500',
      'http503',
      'http429',
      'drop-after-body',
    ])) {
      assert.ok(counts[kind] > 50, `${kind}: ${counts[kind]}`);
      assert.equal(counts[kind], given.filter((fault) => fault === kind).length);
    }
    assert.equal(counts.stall, 0);
  });

  test('other paths are never faulted and never use up a draw', () => {
    const misbehaviour = new Misbehaviour();
    misbehaviour.configure({ mode: 'http500', paths: ['/api/upload'], rate: 0.5, seed: 3 });
    const plain = Array.from({ length: 20 }, () => misbehaviour.decide('/api/upload/file'));
    misbehaviour.configure({ mode: 'http500', paths: ['/api/upload'], rate: 0.5, seed: 3 });
    const mixed = Array.from({ length: 20 }, () => {
      assert.equal(misbehaviour.decide('/api/album'), 'normal');
      return misbehaviour.decide('/api/upload/file');
    });
    assert.deepEqual(mixed, plain);
  });
});

describe('refused fault settings', () => {
  for (const rule of [
    { mode: 'mixed' },
    { mode: 'mixed', kinds: ['http418'] },
    { mode: 'http500', kinds: ['http500'] },
    { mode: 'mixed', kinds: ['slow'] },
    { mode: 'http500', rate: 0 },
    { mode: 'http500', rate: 1.5 },
    { mode: 'http500', seed: 1.5 },
    { mode: 'http500', files: [''] },
    { mode: 'http500', retryAfter: 5 },
    { mode: 'http429', retryAfter: -1 },
    { mode: 'http429', retryAfter: '' },
    { mode: 'normal', rate: 0.5 },
  ]) {
    test(`${JSON.stringify(rule)} is refused and changes nothing`, async () => {
      const { status, body } = await misbehave(rule);
      assert.equal(status, 400);
      assert.equal(body.ok, false);
      assert.deepEqual(await tryUpload('a.png'), { status: 200, retryAfter: null });
    });
  }
});

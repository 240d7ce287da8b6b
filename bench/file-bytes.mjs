// What one photo's bytes cost on their way from the disk to the service, per MiB, in the real web
// view against the stand-in: the bridge's `read_file` (the whole call, then the number array made
// into bytes), and the page's multipart XHR upload of a Blob already in memory against `curl`
// sending the same file.
// Needs the test build (build-e2e, see docs/testing.md). Loopback only; every wait is bounded.
//   node bench/file-bytes.mjs [files]
import { randomBytes } from 'node:crypto';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startEnvironment } from '../e2e/lib/app.mjs';
import { standInPort } from '../e2e/lib/config.mjs';
import { createAlbum } from '../e2e/lib/sync.mjs';
import { curlLoop, premiumSession, startStandIn } from './lib/upload-bench.mjs';

const SIZE = 8 * 1024 * 1024;
const MIB = SIZE / (1024 * 1024);
const COUNT = Number(process.argv[2] ?? 10);

const scratch = mkdtempSync(join(tmpdir(), 'tavrin-bench-bytes-'));

// Runs `count` rounds of one way of getting the bytes (and sending them, for the upload) inside
// the page, and gives the milliseconds of each part summed over the rounds.
function inPage(browser, way, { path, url, token, count }) {
  return browser.executeAsync(
    (how, file, target, sessionToken, rounds, done) => {
      const bridge = window.__TAVRIN_BRIDGE__;
      const sums = { first: 0, second: 0, bytes: 0 };
      const send = (blob) =>
        new Promise((resolve, reject) => {
          const form = new FormData();
          form.append('file', blob, 'photo.jpg');
          const xhr = new XMLHttpRequest();
          xhr.open('POST', `${target}/api/upload/file/json/?reply=json&client=linux`);
          xhr.setRequestHeader('User-Token', sessionToken);
          xhr.onload = () =>
            JSON.parse(xhr.responseText).files.code === 200
              ? resolve()
              : reject(new Error(xhr.responseText));
          xhr.onerror = () => reject(new Error('network'));
          xhr.send(form);
        });
      (async () => {
        const memory =
          how === 'upload' ? new Blob([crypto.getRandomValues(new Uint8Array(65536))]) : null;
        const inMemory = memory ? new Blob(Array.from({ length: 128 }, () => memory)) : null;
        for (let i = 0; i < rounds; i += 1) {
          const t0 = performance.now();
          if (how === 'read_file') {
            const numbers = await bridge.invoke('read_file', { path: file });
            const t1 = performance.now();
            const bytes = Uint8Array.from(numbers);
            sums.first += t1 - t0;
            sums.second += performance.now() - t1;
            sums.bytes += bytes.length;
          } else {
            await send(inMemory);
            sums.first += performance.now() - t0;
            sums.bytes += inMemory.size;
          }
        }
      })().then(
        () => done(sums),
        (failure) => done({ failure: String(failure) }),
      );
    },
    way,
    path,
    url,
    token,
    count,
  );
}

const standIn = await startStandIn(standInPort);
const env = await startEnvironment({ bus: 'none', withService: false });
try {
  const path = join(scratch, 'photo.jpg');
  writeFileSync(path, randomBytes(SIZE));
  const session = await premiumSession(standIn.url);
  const albumId = await createAlbum(session.token, 'bench bytes (curl)');
  const browser = await env.newSession();
  await browser.setTimeout({ script: 10 * 60 * 1000 });
  const perMib = (ms) => `${(ms / COUNT / MIB).toFixed(1)} ms/MiB`;
  const options = { path, url: standIn.url, token: session.token, count: COUNT };
  console.log(`${COUNT} rounds of one 8 MiB file`);

  const ways = process.env.BENCH_WAYS?.split(',') ?? ['read_file', 'upload'];
  for (const way of ways) {
    const sums = await inPage(browser, way, options);
    if (sums.failure) {
      console.log(`${way}: failed: ${sums.failure}`);
      continue;
    }
    if (sums.bytes !== SIZE * COUNT) throw new Error(`${way}: ${sums.bytes} bytes arrived`);
    if (way === 'read_file') {
      console.log(
        `read_file: bridge call ${perMib(sums.first)}, number array → bytes ${perMib(sums.second)}`,
      );
    } else {
      const paths = Array.from({ length: COUNT }, () => path);
      const curl = await curlLoop(
        standIn.url,
        session.token,
        albumId,
        paths,
        'image/jpeg',
        scratch,
      );
      console.log(
        `upload of an in-memory Blob (XHR multipart) ${perMib(sums.first)}; ` +
          `curl of the file ${perMib(curl)}; XHR/curl ${(sums.first / curl).toFixed(2)}x`,
      );
    }
  }
} finally {
  await env.stop();
  standIn.stop();
  rmSync(scratch, { recursive: true, force: true });
}

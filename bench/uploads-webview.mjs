// 60 parallel 1 MiB uploads from the real page in the real web view (XMLHttpRequest with
// FormData, as the page's upload does) against curl sending the same files in parallel.
// Needs the test build (build-e2e, see docs/testing.md).
//   node bench/uploads-webview.mjs [rounds]
import { randomBytes } from 'node:crypto';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startEnvironment } from '../e2e/lib/app.mjs';
import { standInPort } from '../e2e/lib/config.mjs';
import {
  COUNT,
  SIZE,
  curlParallel,
  describeRun,
  logIn,
  startStandIn,
  summary,
  timed,
} from './lib/upload-bench.mjs';

const ROUNDS = Number(process.argv[2] ?? 5);

function uploadFromPage(browser, url, token) {
  return browser.executeAsync(
    (target, sessionToken, count, size, done) => {
      const bytes = new Uint8Array(size);
      for (let i = 0; i < size; i += 65536) crypto.getRandomValues(bytes.subarray(i, i + 65536));
      const file = new File([bytes], 'bench.png', { type: 'image/png' });
      const one = () =>
        new Promise((resolve, reject) => {
          const xhr = new XMLHttpRequest();
          xhr.open('POST', `${target}/api/upload/file/json/?reply=json&client=linux`);
          xhr.setRequestHeader('User-Token', sessionToken);
          xhr.upload.onprogress = () => {};
          xhr.onload = () => (xhr.status === 200 ? resolve() : reject(new Error(`${xhr.status}`)));
          xhr.onerror = () => reject(new Error('network'));
          const form = new FormData();
          form.append('file', file);
          xhr.send(form);
        });
      const start = performance.now();
      Promise.all(Array.from({ length: count }, one)).then(
        () => done({ ms: performance.now() - start }),
        (e) => done({ failed: String(e) }),
      );
    },
    url,
    token,
    COUNT,
    SIZE,
  );
}

const standIn = await startStandIn(standInPort);
const env = await startEnvironment({ bus: 'none', withService: false });
const scratch = await mkdtemp(join(tmpdir(), 'tavrin-bench-'));
try {
  const token = await logIn(standIn.url);
  const path = join(scratch, 'bench.png');
  await writeFile(path, randomBytes(SIZE));
  const browser = await env.newSession();

  const viaPage = async () => {
    const outcome = await uploadFromPage(browser, standIn.url, token);
    if (outcome.failed) throw new Error(`upload failed: ${outcome.failed}`);
    return outcome.ms;
  };
  await viaPage();
  await curlParallel(standIn.url, token, path);
  const pageTimes = [];
  const curlTimes = [];
  for (let round = 0; round < ROUNDS; round += 1) {
    pageTimes.push(await viaPage());
    curlTimes.push(await timed(() => curlParallel(standIn.url, token, path)));
  }
  const page = summary(pageTimes);
  const curl = summary(curlTimes);
  console.log(`${COUNT} parallel uploads of 1 MiB, median of ${ROUNDS} rounds after one warm-up`);
  console.log(describeRun('web view XHR:   ', page));
  console.log(describeRun('curl --parallel:', curl));
  console.log(`ratio web view / curl: ${(page.median / curl.median).toFixed(2)}`);
} finally {
  await env.stop();
  standIn.stop();
  await rm(scratch, { recursive: true, force: true });
}

// 60 parallel 1 MiB uploads to the stand-in service: the page's uploadImage (XMLHttpRequest in a
// jsdom window, the only XHR Node can run) against curl sending the same files in parallel.
//   node bench/uploads.mjs [rounds]
import { randomBytes } from 'node:crypto';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { JSDOM } from 'jsdom';
import { createServer } from 'vite';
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
const repo = fileURLToPath(new URL('..', import.meta.url));

// A page window on "localhost" at the stand-in's port sends the page's requests to its own origin,
// as under the development server.
async function loadUploadImage(url) {
  const page = new JSDOM('<!DOCTYPE html>', { url: `http://localhost:${new URL(url).port}/` });
  for (const name of ['window', 'document', 'navigator', 'XMLHttpRequest', 'FormData', 'File']) {
    Object.defineProperty(globalThis, name, { value: page.window[name], configurable: true });
  }
  const vite = await createServer({
    configFile: join(repo, 'page/vite.config.ts'),
    logLevel: 'error',
    server: { middlewareMode: true, hmr: false, ws: false },
    appType: 'custom',
  });
  const upload = await vite.ssrLoadModule('/api/client.ts');
  return { upload, window: page.window, close: () => vite.close() };
}

const standIn = await startStandIn();
const scratch = await mkdtemp(join(tmpdir(), 'tavrin-bench-'));
try {
  const token = await logIn(standIn.url);
  const bytes = randomBytes(SIZE);
  const path = join(scratch, 'bench.png');
  await writeFile(path, bytes);

  const { upload, window, close } = await loadUploadImage(standIn.url);
  const file = new window.File([bytes], 'bench.png', { type: 'image/png' });
  const viaPage = async () => {
    const answers = await Promise.all(
      Array.from({ length: COUNT }, () =>
        upload.uploadImage(file, { token, onProgress: () => {} }),
      ),
    );
    const failed = answers.filter((answer) => !upload.isUploadSuccess(answer));
    if (failed.length > 0) throw new Error(`upload failed: ${JSON.stringify(failed[0])}`);
  };
  const viaCurl = () => curlParallel(standIn.url, token, path);

  await viaPage();
  await viaCurl();
  const pageTimes = [];
  const curlTimes = [];
  for (let round = 0; round < ROUNDS; round += 1) {
    pageTimes.push(await timed(viaPage));
    curlTimes.push(await timed(viaCurl));
  }
  await close();

  const page = summary(pageTimes);
  const curl = summary(curlTimes);
  console.log(`${COUNT} parallel uploads of 1 MiB, median of ${ROUNDS} rounds after one warm-up`);
  console.log(describeRun('uploadImage (jsdom XHR):', page));
  console.log(describeRun('curl --parallel:        ', curl));
  console.log(`ratio uploadImage / curl: ${(page.median / curl.median).toFixed(2)}`);
} finally {
  standIn.stop();
  await rm(scratch, { recursive: true, force: true });
}

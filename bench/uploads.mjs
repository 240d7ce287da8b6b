// 60 parallel 1 MiB uploads to the stand-in service: the page's uploadImage (XMLHttpRequest in a
// jsdom window, the only XHR Node can run) against curl sending the same files in parallel.
//   node bench/uploads.mjs [rounds]
import { spawn } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';
import { fileURLToPath } from 'node:url';
import { JSDOM } from 'jsdom';
import { createServer } from 'vite';

const COUNT = 60;
const SIZE = 1024 * 1024;
const ROUNDS = Number(process.argv[2] ?? 5);
const repo = fileURLToPath(new URL('..', import.meta.url));

// The service runs in a process of its own so that its work does not share the client's loop.
function startStandIn() {
  const server = new URL('../tools/stand-in/server.mjs', import.meta.url).href;
  const child = spawn(
    process.execPath,
    [
      '--input-type=module',
      '-e',
      `const { startStandIn } = await import(${JSON.stringify(server)});
       const standIn = await startStandIn({ port: 0 });
       console.log(standIn.url);`,
    ],
    { stdio: ['ignore', 'pipe', 'inherit'] },
  );
  return new Promise((resolve, reject) => {
    child.once('error', reject);
    child.once('exit', (code) => reject(new Error(`stand-in exited with ${code}`)));
    child.stdout.setEncoding('utf8');
    child.stdout.once('data', (line) => resolve({ url: line.trim(), stop: () => child.kill() }));
  });
}

async function logIn(url) {
  const answer = await fetch(`${url}/login?json&app`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
    body: 'username=premium&password=premium123',
  }).then((response) => response.json());
  if (answer.code !== '0') throw new Error(`login failed: ${JSON.stringify(answer)}`);
  return answer.app.token;
}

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
  const upload = await vite.ssrLoadModule('/api/upload.ts');
  return { upload, window: page.window, close: () => vite.close() };
}

async function timed(run) {
  const start = performance.now();
  await run();
  return performance.now() - start;
}

function summary(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return { median: sorted[Math.floor(sorted.length / 2)], min: sorted[0], max: sorted.at(-1) };
}

function curlParallel(url, token, path) {
  const args = ['--silent', '--show-error', '--parallel', '--parallel-max', String(COUNT)];
  for (let i = 0; i < COUNT; i += 1) {
    if (i > 0) args.push('--next');
    args.push('-o', '/dev/null', '-w', '%{http_code}\\n');
    args.push('-H', `User-Token: ${token}`, '-F', `file=@${path};type=image/png`);
    args.push(`${url}/api/upload/file/json/?reply=json&client=linux`);
  }
  return new Promise((resolve, reject) => {
    const curl = spawn('curl', args, { stdio: ['ignore', 'pipe', 'inherit'] });
    let out = '';
    curl.stdout.on('data', (chunk) => (out += chunk));
    curl.once('error', reject);
    curl.once('exit', (code) => {
      const statuses = out.trim().split('\n');
      if (code !== 0 || statuses.length !== COUNT || statuses.some((s) => s !== '200')) {
        reject(new Error(`curl exited with ${code}: ${statuses.join(' ')}`));
      } else resolve();
    });
  });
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
      Array.from({ length: COUNT }, () => upload.uploadImage(file, token, undefined, () => {})),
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
  const mib = (COUNT * SIZE) / (1024 * 1024);
  const line = (label, { median, min, max }) =>
    `${label} ${median.toFixed(0)} ms (${(mib / (median / 1000)).toFixed(0)} MiB/s; ` +
    `range ${min.toFixed(0)}-${max.toFixed(0)} ms)`;
  console.log(`${COUNT} parallel uploads of 1 MiB, median of ${ROUNDS} rounds after one warm-up`);
  console.log(line('uploadImage (jsdom XHR):', page));
  console.log(line('curl --parallel:        ', curl));
  console.log(`ratio uploadImage / curl: ${(page.median / curl.median).toFixed(2)}`);
} finally {
  standIn.stop();
  await rm(scratch, { recursive: true, force: true });
}

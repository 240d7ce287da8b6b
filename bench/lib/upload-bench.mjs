// Shared by the upload benchmarks: the stand-in in a process of its own, a premium login, and
// curl sending the same uploads in parallel as the baseline.
import { spawn } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';

export const COUNT = 60;
export const SIZE = 1024 * 1024;

// The service runs in a process of its own so that its work does not share the client's loop.
export function startStandIn(port = 0) {
  const server = new URL('../../tools/stand-in/server.mjs', import.meta.url).href;
  const child = spawn(
    process.execPath,
    [
      '--input-type=module',
      '-e',
      `const { startStandIn } = await import(${JSON.stringify(server)});
       const standIn = await startStandIn({ port: ${port} });
       console.log(standIn.url);`,
    ],
    { stdio: ['ignore', 'pipe', 'inherit'] },
  );
  return new Promise((resolve, reject) => {
    child.once('error', reject);
    child.once('exit', (code) => reject(new Error(`stand-in exited with ${code}`)));
    child.stdout.setEncoding('utf8');
    child.stdout.once('data', (line) =>
      resolve({ url: line.trim(), pid: child.pid, stop: () => child.kill() }),
    );
  });
}

// The premium user's session as the page stores it.
export async function premiumSession(url) {
  const answer = await fetch(`${url}/login?json&app`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
    body: 'username=premium&password=premium123',
  }).then((response) => response.json());
  if (answer.code !== '0') throw new Error(`login failed: ${JSON.stringify(answer)}`);
  return { userId: String(answer.app.id), username: answer.app.username, token: answer.app.token };
}

export async function logIn(url) {
  return (await premiumSession(url)).token;
}

export async function timed(run) {
  const start = performance.now();
  await run();
  return performance.now() - start;
}

export function summary(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return { median: sorted[Math.floor(sorted.length / 2)], min: sorted[0], max: sorted.at(-1) };
}

export function curlParallel(url, token, path) {
  const args = ['--silent', '--show-error', '--parallel', '--parallel-max', String(COUNT)];
  for (let i = 0; i < COUNT; i += 1) {
    if (i > 0) args.push('--next');
    args.push('--silent', '-o', '/dev/null', '-w', '%{http_code}\\n');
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

export function describeRun(label, { median, min, max }) {
  const mib = (COUNT * SIZE) / (1024 * 1024);
  return (
    `${label} ${median.toFixed(0)} ms (${(mib / (median / 1000)).toFixed(0)} MiB/s; ` +
    `range ${min.toFixed(0)}-${max.toFixed(0)} ms)`
  );
}

// The same files, one `curl` at a time from a shell loop; the list of paths goes into `scratch`.
export function curlLoop(url, token, albumId, paths, type, scratch) {
  const list = join(scratch, 'curl-list.txt');
  writeFileSync(list, `${paths.join('\n')}\n`);
  const script =
    'while IFS= read -r f; do curl -sS -o /dev/null -w "%{http_code}\\n" ' +
    '-H "User-Token: $TOKEN" -F "file=@$f;type=$TYPE" -F "albumid=$ALBUM" "$TARGET"; done < "$LIST"';
  return new Promise((resolve, reject) => {
    const start = performance.now();
    const shell = spawn('bash', ['-c', script], {
      env: {
        ...process.env,
        TOKEN: token,
        TYPE: type,
        ALBUM: albumId,
        LIST: list,
        TARGET: `${url}/api/upload/file/json/?reply=json&client=linux`,
      },
      stdio: ['ignore', 'pipe', 'inherit'],
    });
    const timer = setTimeout(() => shell.kill(), 20 * 60 * 1000);
    let out = '';
    shell.stdout.on('data', (chunk) => (out += chunk));
    shell.once('error', reject);
    shell.once('exit', (code) => {
      clearTimeout(timer);
      const ms = performance.now() - start;
      const statuses = out.trim().split('\n');
      const ok = statuses.filter((status) => status === '200').length;
      if (code !== 0 || ok !== paths.length) {
        reject(new Error(`curl loop exited with ${code}; ${ok} of ${paths.length} answered 200`));
      } else resolve(ms);
    });
  });
}

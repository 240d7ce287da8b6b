// Command-line upload benchmark: wall time of `tavrin-desktop --upload` of one small file, process
// start included, against curl posting the same file to the same stand-in service, and the
// command-line program started directly (what the window's program hands over to). Guest uploads,
// so no keyring is needed; the build must be configured for the stand-in's port (an e2e build).
//   node bench/command-line.mjs [build dir] [runs] [port]
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { NO_SESSION_BUS } from '../e2e/lib/processes.mjs';
import { startStandIn } from '../tools/stand-in/server.mjs';

const buildDir = process.argv[2] ?? 'build-e2e';
const runs = Number(process.argv[3] ?? 30);
const port = Number(process.argv[4] ?? process.env.TAVRIN_E2E_SERVICE_PORT ?? 47821);

const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==',
  'base64',
);

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

// Asynchronous, so that the stand-in in this same process can answer meanwhile.
function timed(command, args, env) {
  return new Promise((resolve, reject) => {
    const start = process.hrtime.bigint();
    const child = spawn(command, args, { env, stdio: ['ignore', 'ignore', 'pipe'] });
    let stderr = '';
    child.stderr.on('data', (chunk) => (stderr += chunk));
    child.on('exit', (code) => {
      const ms = Number(process.hrtime.bigint() - start) / 1e6;
      if (code === 0) resolve(ms);
      else reject(new Error(`${command} failed: ${stderr}`));
    });
  });
}

const dir = mkdtempSync(join(tmpdir(), 'tavrin-cli-bench-'));
const file = join(dir, 'small.png');
writeFileSync(file, PNG);
const service = await startStandIn({ port, print: () => {} });
// No session bus: a guest upload asks no keyring.
const env = { ...process.env, ...NO_SESSION_BUS };
delete env.DISPLAY;
const url = `http://127.0.0.1:${port}/api/upload/file/json/?reply=json&client=linux`;
const contenders = {
  curl: () => timed('curl', ['-sf', '-F', `file=@${file};type=image/png`, url], env),
  'tavrin-desktop --upload': () =>
    timed(`${buildDir}/host/tavrin-desktop`, ['--upload', '--anonymous', file], env),
  'tavrin-desktop-upload (direct)': () =>
    timed(`${buildDir}/host/tavrin-desktop-upload`, ['--upload', '--anonymous', file], env),
};
const times = Object.fromEntries(Object.keys(contenders).map((name) => [name, []]));
try {
  // Interleaved, so that a busy moment of the machine falls on all alike; one warm-up each.
  for (let i = 0; i <= runs; i += 1) {
    for (const [name, run] of Object.entries(contenders)) {
      const ms = await run();
      if (i > 0) times[name].push(ms);
    }
  }
} finally {
  await service.close();
  rmSync(dir, { recursive: true, force: true });
}
const curl = median(times.curl);
for (const [name, values] of Object.entries(times)) {
  const ms = median(values);
  console.log(`${name.padEnd(32)} median ${ms.toFixed(1)} ms  (${(ms / curl).toFixed(2)}x curl)`);
}

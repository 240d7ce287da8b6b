// Start-up benchmark: time from exec to the page's first paint, and the RSS of the whole process
// tree once loaded, for the app against a bare window with an empty web view (about:blank),
// both built in the same tree. Runs each under its own Xvfb; prints medians and ratios.
//   node bench/startup.mjs [build dir] [runs]
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startXvfb } from '../e2e/lib/processes.mjs';

const buildDir = process.argv[2] ?? 'build-bench';
const runs = Number(process.argv[3] ?? 7);
const settleMs = 1500;

function childrenOf(pid) {
  const kids = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (ppid === pid) kids.push(Number(entry));
    } catch {
      // the process ended while we looked
    }
  }
  return kids;
}

function treeRssKb(pid) {
  let total = 0;
  try {
    const status = readFileSync(`/proc/${pid}/status`, 'utf8');
    total += Number(/VmRSS:\s+(\d+)/.exec(status)?.[1] ?? 0);
  } catch {
    return 0;
  }
  for (const kid of childrenOf(pid)) total += treeRssKb(kid);
  return total;
}

async function measure(binary, args, display, marker) {
  const home = mkdtempSync(join(tmpdir(), 'tavrin-bench-'));
  const env = {
    ...process.env,
    DISPLAY: display,
    HOME: home,
    XDG_DATA_HOME: join(home, 'data'),
    XDG_CACHE_HOME: join(home, 'cache'),
    XDG_CONFIG_HOME: join(home, 'config'),
    NO_AT_BRIDGE: '1',
  };
  const started = Date.now();
  const child = spawn(binary, args, { env, stdio: ['ignore', 'pipe', 'ignore'] });
  const times = {};
  let buffer = '';
  await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`${binary}: no ${marker} within 30 s`)), 30000);
    child.stdout.on('data', (chunk) => {
      buffer += chunk;
      for (const line of buffer.split('\n')) {
        const [name, ms] = line.split(' ');
        if (name && ms) times[name] = Number(ms) - started;
      }
      if (times[marker] !== undefined) {
        clearTimeout(timer);
        resolve();
      }
    });
  });
  await new Promise((r) => setTimeout(r, settleMs));
  const rssMb = treeRssKb(child.pid) / 1024;
  child.kill('SIGTERM');
  await new Promise((r) => child.once('exit', r));
  rmSync(home, { recursive: true, force: true });
  return { ...times, rssMb };
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};

const subjects = [
  {
    name: 'bare web view (default policy)',
    binary: `${buildDir}/host/bare-webview`,
    args: [],
    marker: 'load-finished',
  },
  {
    name: 'bare web view (no acceleration)',
    binary: `${buildDir}/host/bare-webview`,
    args: ['--no-acceleration'],
    marker: 'load-finished',
  },
  {
    name: 'tavrin-desktop',
    binary: `${buildDir}/host/tavrin-desktop-probe`,
    args: [],
    marker: 'first-paint',
  },
];

const xvfb = await startXvfb();
const results = {};
try {
  for (let i = 0; i < runs; i++) {
    for (const s of subjects) {
      (results[s.name] ??= []).push(await measure(s.binary, s.args, xvfb.display, s.marker));
    }
  }
} finally {
  await xvfb.stop();
}

const summary = {};
for (const s of subjects) {
  const rows = results[s.name];
  summary[s.name] = {
    loadFinishedMs: median(rows.map((r) => r['load-finished'])),
    firstPaintMs:
      rows[0]['first-paint'] !== undefined ? median(rows.map((r) => r['first-paint'])) : undefined,
    rssMb: Math.round(median(rows.map((r) => r.rssMb))),
  };
}
console.log(
  `median of ${runs} runs each (ms after exec; RSS of the process tree ${settleMs} ms after load)`,
);
for (const [name, m] of Object.entries(summary)) {
  console.log(
    `${name.padEnd(34)} load-finished ${String(m.loadFinishedMs).padStart(5)}  first-paint ${String(m.firstPaintMs ?? '-').padStart(5)}  rss ${m.rssMb} MB`,
  );
}
const bare = summary['bare web view (default policy)'];
const app = summary['tavrin-desktop'];
console.log(
  `first paint / bare load-finished: ${(app.firstPaintMs / bare.loadFinishedMs).toFixed(2)}x (goal <= 1.25x)`,
);
console.log(
  `RSS: app ${app.rssMb} MB vs bare ${bare.rssMb} MB: ${app.rssMb - bare.rssMb >= 0 ? '+' : ''}${app.rssMb - bare.rssMb} MB (goal <= +40 MB)`,
);

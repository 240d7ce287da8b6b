// Frame times while scrolling an album of 1,000 images in the real window, against a short album
// measured in the same sitting: the stand-in holds the images and answers each album with all of
// them at once; the page scrolls its main area a fixed step every frame and notes the time
// between frames. The albums take turns over a few rounds, so that a change in the machine's load
// touches both alike, and the CPU time the program's processes spent per frame is given beside
// the frame times, as it depends far less on that load.
// Needs the test build (build-e2e, see docs/testing.md).
//   node bench/album-scroll.mjs [frames] [step px]
// BENCH_IMAGES (1000) and BENCH_REFERENCE (60; 0 leaves it out) size the albums, BENCH_ROUNDS (2)
// sets the turns, BENCH_STYLE is a style sheet tried on the long album in a turn of its own (a CSS
// idea against the unchanged page, without a build), BENCH_LOG names a JSON file for every
// frame's time and scroll position.
import { writeFileSync } from 'node:fs';
import { loadavg } from 'node:os';
import { startEnvironment } from '../e2e/lib/app.mjs';
import { appBinary, serviceUrl } from '../e2e/lib/config.mjs';
import {
  byTestId,
  resizeWindow,
  serviceControl,
  storeServiceSession,
  textOf,
} from '../e2e/lib/page.mjs';
import { cpuByProcess, processesOf } from './lib/process-cpu.mjs';

const FRAMES = Number(process.argv[2] ?? 600);
const STEP = Number(process.argv[3] ?? 40);
const IMAGES = Number(process.env.BENCH_IMAGES ?? 1000);
const REFERENCE_IMAGES = Number(process.env.BENCH_REFERENCE ?? 60);
const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 2);
const STYLE = process.env.BENCH_STYLE ?? '';
const LOG = process.env.BENCH_LOG;
const EMPTY_ALBUM = 103;

// [gap ms, scrollTop] per frame
function scrollFrames(browser) {
  return browser.executeAsync(
    (frames, step, done) => {
      const main = document.querySelector('.app-main');
      const log = [];
      let last = 0;
      let direction = 1;
      const frame = (now) => {
        if (last) log.push([now - last, main.scrollTop]);
        last = now;
        if (log.length >= frames) {
          done(log);
          return;
        }
        const bottom = main.scrollHeight - main.clientHeight;
        if (main.scrollTop + step * direction > bottom || main.scrollTop + step * direction < 0) {
          direction = -direction;
        }
        main.scrollTop += step * direction;
        requestAnimationFrame(frame);
      };
      requestAnimationFrame(frame);
    },
    FRAMES,
    STEP,
  );
}

function sortedGaps(frames) {
  return frames.map(([gap]) => gap).sort((a, b) => a - b);
}

function percentile(sorted, p) {
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
}

async function createAlbum(token, title) {
  await fetch(`${serviceUrl}/api/album`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'User-Token': token },
    body: JSON.stringify({ action: 'create_album', title }),
  });
  const state = await serviceControl('/__state');
  return state.albums.find((album) => album.title === title).id;
}

// From another view, so that the album view starts afresh each time.
async function openAlbum(browser, album, style) {
  await byTestId(browser, 'nav-upload').click();
  await byTestId(browser, 'nav-albums').click();
  await browser.$(`[data-album-id="${album.id}"]`).click();
  await browser.waitUntil(
    async () => (await textOf(browser, 'images-caption')) === `Images (${album.images})`,
    { timeout: 30000, timeoutMsg: `album ${album.id} did not show its images` },
  );
  await browser.execute((text) => {
    document.getElementById('bench-style')?.remove();
    if (!text) return;
    const sheet = document.createElement('style');
    sheet.id = 'bench-style';
    sheet.textContent = text;
    document.head.append(sheet);
  }, style);
}

async function measure(browser, album) {
  await openAlbum(browser, album, album.style ?? '');
  // One pass to settle first loads, then the measured one.
  await scrollFrames(browser);
  const [program] = processesOf(appBinary);
  const before = cpuByProcess(program);
  const frames = await scrollFrames(browser);
  const after = cpuByProcess(program);
  const cpuPerFrame = Object.fromEntries(
    Object.entries(after).map(([name, ms]) => [name, (ms - (before[name] ?? 0)) / frames.length]),
  );
  return { frames, cpuPerFrame };
}

const figure = (ms) => `${ms.toFixed(1)} ms`;
const load = () =>
  loadavg()
    .map((n) => n.toFixed(2))
    .join(', ');

const env = await startEnvironment({ bus: 'none' });
try {
  const browser = await env.newSession();
  const session = await storeServiceSession(browser, 'demo', 'demo123');
  const albums = [{ id: EMPTY_ALBUM, images: IMAGES, label: `${IMAGES} images` }];
  if (STYLE)
    albums.push({ ...albums[0], style: STYLE, label: `${IMAGES} images with BENCH_STYLE` });
  await serviceControl('/__seed-images', { username: 'demo', count: IMAGES, albumId: EMPTY_ALBUM });
  if (REFERENCE_IMAGES > 0) {
    const id = await createAlbum(session.token, 'Reference');
    await serviceControl('/__seed-images', {
      username: 'demo',
      count: REFERENCE_IMAGES,
      albumId: id,
    });
    albums.push({ id, images: REFERENCE_IMAGES, label: `${REFERENCE_IMAGES} images` });
  }
  await serviceControl('/__config', { albumPageSize: Math.max(IMAGES, REFERENCE_IMAGES) });
  await resizeWindow(browser, { width: 900, height: 700 });

  console.log(`load average before: ${load()}`);
  const runs = [];
  for (let round = 0; round < ROUNDS; round += 1) {
    const order = round % 2 === 0 ? albums : [...albums].reverse();
    for (const album of order) runs.push({ album, ...(await measure(browser, album)) });
  }
  console.log(`load average after: ${load()}`);

  for (const album of albums) {
    const own = runs.filter((run) => run.album === album);
    const gaps = sortedGaps(own.flatMap((run) => run.frames));
    const roundP95 = own.map((run) => figure(percentile(sortedGaps(run.frames), 95))).join(' | ');
    const cpu = own
      .map((run) =>
        Object.entries(run.cpuPerFrame)
          .filter(([, ms]) => ms >= 0.05)
          .map(([name, ms]) => `${name} ${ms.toFixed(1)}`)
          .join(', '),
      )
      .join(' | ');
    console.log(
      `${album.label}, ${gaps.length} frames scrolled ${STEP} px each at 900x700: ` +
        `median ${figure(percentile(gaps, 50))}, 95th percentile ${figure(percentile(gaps, 95))}, ` +
        `worst ${figure(gaps[gaps.length - 1])}; each round's 95th percentile: ${roundP95}; ` +
        `CPU ms per frame by process, each round: ${cpu}`,
    );
  }
  if (LOG) {
    writeFileSync(
      LOG,
      JSON.stringify(runs.map(({ album, frames }) => ({ album: album.label, frames }))),
    );
  }
} finally {
  await env.stop();
}

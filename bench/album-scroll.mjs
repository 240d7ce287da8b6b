// Frame times while scrolling an album of 1,000 images in the real window: the stand-in holds
// the images and answers the album with all of them at once; the page scrolls its main area a
// fixed step every frame and notes the time between frames.
// Needs the test build (build-e2e, see the README).
//   node bench/album-scroll.mjs [frames] [step px]
import { startEnvironment } from '../e2e/lib/app.mjs';
import {
  byTestId,
  resizeWindow,
  serviceControl,
  storeServiceSession,
  textOf,
} from '../e2e/lib/page.mjs';

const FRAMES = Number(process.argv[2] ?? 600);
const STEP = Number(process.argv[3] ?? 40);
const IMAGES = Number(process.env.BENCH_IMAGES ?? 1000);
const EMPTY_ALBUM = 103;

function scrollFrames(browser) {
  return browser.executeAsync(
    (frames, step, done) => {
      const main = document.querySelector('.app-main');
      const gaps = [];
      let last = 0;
      let direction = 1;
      const frame = (now) => {
        if (last) gaps.push(now - last);
        last = now;
        if (gaps.length >= frames) {
          done(gaps);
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

function percentile(sorted, p) {
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
}

const env = await startEnvironment();
try {
  const browser = await env.newSession();
  await serviceControl('/__seed-images', { username: 'demo', count: IMAGES, albumId: EMPTY_ALBUM });
  await serviceControl('/__config', { albumPageSize: IMAGES });
  await storeServiceSession(browser, 'demo', 'demo123');
  await resizeWindow(browser, { width: 900, height: 700 });
  await byTestId(browser, 'nav-albums').click();
  await browser.$(`[data-album-id="${EMPTY_ALBUM}"]`).click();
  await browser.waitUntil(
    async () => (await textOf(browser, 'images-caption')) === `Images (${IMAGES})`,
    { timeout: 30000, timeoutMsg: 'the album did not show its images' },
  );
  // One pass to settle first loads, then the measured one.
  await scrollFrames(browser);
  const gaps = (await scrollFrames(browser)).sort((a, b) => a - b);
  const figure = (ms) => `${ms.toFixed(1)} ms`;
  console.log(
    `${IMAGES} images, ${gaps.length} frames scrolled ${STEP} px each at 900x700: ` +
      `median ${figure(percentile(gaps, 50))}, 95th percentile ${figure(percentile(gaps, 95))}, ` +
      `worst ${figure(gaps[gaps.length - 1])}`,
  );
} finally {
  await env.stop();
}

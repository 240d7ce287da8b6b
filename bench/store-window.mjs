// Whether the window waits on the settings store: a store filled to its 8 MiB bound is saved and
// read back whole while the page keeps asking the window's thread for something small
// (`app:name`); prints the time of each store call and the longest wait of the small calls made
// meanwhile. Needs the test build (build-e2e, see docs/testing.md).
//   node bench/store-window.mjs [rounds]
import { startEnvironment } from '../e2e/lib/app.mjs';

const ROUNDS = Number(process.argv[2] ?? 3);

const env = await startEnvironment({ bus: 'none', withService: false });
try {
  const browser = await env.newSession();
  for (let round = 0; round < ROUNDS; round += 1) {
    const figures = await browser.executeAsync((done) => {
      const bridge = window.__TAVRIN_BRIDGE__;
      // Just under what one bridge message may carry; eight of them just under the store's bound.
      const value = 'v'.repeat(1000 * 1000);
      (async () => {
        for (let i = 0; i < 8; i += 1) {
          await bridge.invoke('store:set', { path: 'bench.json', key: `k${i}`, value });
        }
        let busy = true;
        let longest = 0;
        let asked = 0;
        const probe = (async () => {
          while (busy) {
            const t0 = performance.now();
            await bridge.invoke('app:name', {});
            longest = Math.max(longest, performance.now() - t0);
            asked += 1;
          }
        })();
        const timed = async (command) => {
          const t0 = performance.now();
          await bridge.invoke(command, { path: 'bench.json' });
          return performance.now() - t0;
        };
        const save = await timed('store:save');
        const reload = await timed('store:reload');
        const values = await timed('store:values');
        busy = false;
        await probe;
        done({ save, reload, values, longest, asked });
      })().catch((error) => done({ error: String(error) }));
    });
    if (figures.error) throw new Error(figures.error);
    const ms = (n) => `${n.toFixed(1)} ms`;
    console.log(
      `round ${round + 1}: store:save ${ms(figures.save)}, store:reload ${ms(figures.reload)}, ` +
        `store:values ${ms(figures.values)}; app:name asked ${figures.asked} times meanwhile, ` +
        `longest answer ${ms(figures.longest)}`,
    );
  }
} finally {
  await env.stop();
}

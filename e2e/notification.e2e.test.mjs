// Desktop notifications asked for by the page, on a private session bus where a monitor sees what
// the program hands to the desktop's notification service.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { invokeInPage, startEnvironment } from './lib/app.mjs';

let env;
let browser;

before(async () => {
  env = await startEnvironment({ bus: 'private', withService: false });
  browser = await env.newSession();
});

after(async () => {
  await env?.stop();
});

test('notification:notify answers null and sends the title and body to the notification service', async () => {
  const title = 'Holidays';
  const body = '3 uploaded, 1 failed';
  assert.deepEqual(await invokeInPage(browser, 'notification:notify', { title, body }), {
    ok: true,
    value: null,
  });
  // Notify(app_name, replaces_id, app_icon, summary, body, ...): summary and body come in a row.
  const sent = new RegExp(
    `member=Notify\\n(?:.*\\n)*?\\s*string "${title}"\\n\\s*string "${body}"\\n`,
  );
  await browser.waitUntil(() => sent.test(env.notificationCalls()), {
    timeout: 5000,
    timeoutMsg: `no Notify call with "${title}" / "${body}" reached the bus`,
  });
});

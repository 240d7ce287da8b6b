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

test('a notification of a channel and an action type carries its priority and its buttons', async () => {
  const calls = [
    ['notification:create_channel', { id: 'sync', name: 'Sync', importance: 'urgent' }],
    [
      'notification:register_action_types',
      { types: [{ id: 'finished', actions: [{ id: 'open', title: 'Open the album' }] }] },
    ],
    [
      'notification:notify',
      { id: 'run-7', title: 'Trip', body: 'all sent', channelId: 'sync', actionTypeId: 'finished' },
    ],
  ];
  for (const [command, args] of calls) {
    const answer = await invokeInPage(browser, command, args);
    assert.equal(answer.ok, true, `${command}: ${answer.failure}`);
  }
  // The buttons travel as (key, label) pairs of the actions list; urgency 2 is critical.
  const sent =
    /member=Notify\n(?:.*\n)*?\s*string "Trip"\n\s*string "all sent"\n\s*array \[\n(?:.*\n)*?\s*string "Open the album"\n(?:.*\n)*?\s*string "urgency"\n\s*variant\s+byte 2/;
  await browser.waitUntil(() => sent.test(env.notificationCalls()), {
    timeout: 5000,
    timeoutMsg: `no Notify call with the button and the urgency: ${env.notificationCalls().slice(-3000)}`,
  });
  assert.deepEqual(await invokeInPage(browser, 'notification:active', {}), {
    ok: true,
    value: [
      ...(await invokeInPage(browser, 'notification:active', {})).value.filter(
        (n) => n.id !== 'run-7',
      ),
      { id: 'run-7', title: 'Trip', body: 'all sent' },
    ],
  });
  assert.deepEqual(await invokeInPage(browser, 'notification:cancel', { id: 'run-7' }), {
    ok: true,
    value: null,
  });
  const active = await invokeInPage(browser, 'notification:active', {});
  assert.equal(
    active.value.some((n) => n.id === 'run-7'),
    false,
  );
  assert.deepEqual(
    await invokeInPage(browser, 'notification:notify', {
      title: 't',
      body: 'b',
      channelId: 'none',
    }),
    {
      ok: false,
      failure: 'no notification channel none',
    },
  );
});

test('a page that sends notifications in a loop gets five through in ten seconds, no more', async () => {
  // A fresh program, so that nothing sent before counts.
  await env.endSession();
  browser = await env.newSession();
  const answers = await browser.executeAsync((done) => {
    const sent = [];
    for (let i = 0; i < 8; i += 1) {
      sent.push(
        window.__TAVRIN_BRIDGE__
          .invoke('notification:notify', { title: `Loop ${i}`, body: 'b' })
          .then(
            () => 'sent',
            (failure) => String(failure),
          ),
      );
    }
    Promise.all(sent).then(done);
  });
  assert.deepEqual(answers, [
    'sent',
    'sent',
    'sent',
    'sent',
    'sent',
    'too many notifications',
    'too many notifications',
    'too many notifications',
  ]);
  await browser.waitUntil(() => env.notificationCalls().includes('string "Loop 4"'), {
    timeout: 5000,
    timeoutMsg: 'the admitted notifications did not reach the bus',
  });
  assert.equal(env.notificationCalls().includes('string "Loop 5"'), false);
});

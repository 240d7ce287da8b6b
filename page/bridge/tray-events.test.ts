import { describe, expect, it, vi } from 'vitest';
import { followTrayEvents, trayItemListeners, type TrayEvent } from './tray-events';

// A host whose answers the test hands out one call at a time.
function scriptedHost(answers: (readonly TrayEvent[] | string)[]) {
  let calls = 0;
  const next = vi.fn(() => {
    const answer = answers[calls];
    calls += 1;
    if (answer === undefined) return new Promise<readonly TrayEvent[]>(() => undefined);
    return typeof answer === 'string' ? Promise.reject(answer) : Promise.resolve(answer);
  });
  return { next, pause: vi.fn(() => Promise.resolve()) };
}

describe('followTrayEvents', () => {
  it('hands every event over in order and asks again after each answer', async () => {
    const host = scriptedHost([
      [{ event: 'tray:sync_all' }],
      [
        { event: 'tray:item', id: 'a' },
        { event: 'tray:item', id: 'b' },
      ],
    ]);
    const seen: TrayEvent[] = [];
    followTrayEvents(host, (event) => seen.push(event));
    await vi.waitFor(() => expect(host.next).toHaveBeenCalledTimes(3));
    expect(seen).toEqual([
      { event: 'tray:sync_all' },
      { event: 'tray:item', id: 'a' },
      { event: 'tray:item', id: 'b' },
    ]);
  });

  it('stops for good on a host without tray events, and retries after a pause otherwise', async () => {
    const without = scriptedHost(['tray:next_events not supported', [{ event: 'tray:sync_all' }]]);
    followTrayEvents(without, () => undefined);
    await Promise.resolve();
    await Promise.resolve();
    expect(without.next).toHaveBeenCalledTimes(1);

    const closing = scriptedHost([
      'call cancelled: the window closed',
      [{ event: 'tray:sync_all' }],
    ]);
    const seen: TrayEvent[] = [];
    followTrayEvents(closing, (event) => seen.push(event));
    await vi.waitFor(() => expect(seen).toEqual([{ event: 'tray:sync_all' }]));
    expect(closing.pause).toHaveBeenCalledWith(1000);
  });

  it('keeps going when a listener throws, and hands nothing over once stopped', async () => {
    const host = scriptedHost([
      [{ event: 'tray:item', id: 'bad' }],
      [{ event: 'tray:item', id: 'good' }],
    ]);
    const seen: string[] = [];
    const stop = followTrayEvents(host, (event) => {
      if (event.id === 'bad') throw new Error('listener fault');
      seen.push(event.id ?? '');
      stop();
    });
    await vi.waitFor(() => expect(seen).toEqual(['good']));
    await Promise.resolve();
    expect(host.next).toHaveBeenCalledTimes(2);
  });
});

describe('trayItemListeners', () => {
  it('calls the listeners of the clicked id only, until they stop listening', () => {
    const items = trayItemListeners();
    const pause = vi.fn();
    const resume = vi.fn();
    const stopPause = items.listen('pause', pause);
    items.listen('resume', resume);
    expect(items.handle({ event: 'tray:item', id: 'pause' })).toBe(true);
    expect(items.handle({ event: 'tray:sync_all' })).toBe(false);
    stopPause();
    items.handle({ event: 'tray:item', id: 'pause' });
    expect(pause).toHaveBeenCalledTimes(1);
    expect(resume).not.toHaveBeenCalled();
  });
});

import { afterEach, describe, expect, it, vi } from 'vitest';
import { memoryStorage } from '../stores/memory-storage';
import { deferred } from '../testing/deferred';
import { FOLDER, NEW_JOB, fakeWorld, localFile } from './fake-deps';
import { asyncQueue } from './async-queue';
import { inParts, sendFilesThroughHost as sendThroughBridge } from './host-upload';
import { createSyncJobsStore } from './store';
import type { HostRunFile, HostRunNews, HostRunSettings } from './types';

type Call = [string, Record<string, unknown>];
type FakeInvoke = (command: string, args: Record<string, unknown>) => Promise<unknown>;

afterEach(() => {
  delete window.__TAVRIN_BRIDGE__;
});

// A run over a stand-in for the host's bridge.
function sendFilesThroughHost(
  parts: AsyncIterable<readonly HostRunFile[]>,
  settings: HostRunSettings,
  signal: AbortSignal,
  invoke: FakeInvoke,
) {
  window.__TAVRIN_BRIDGE__ = { invoke };
  return sendThroughBridge(parts, settings, signal);
}

// A bridge that answers next_sync_uploads with the given news, one per call, each when the test
// says so when `held`.
function scriptedBridge(news: HostRunNews[], held = false) {
  const calls: Call[] = [];
  const gates = news.map(() => deferred<void>());
  let told = 0;
  const invoke = async (command: string, args: Record<string, unknown>) => {
    calls.push([command, args]);
    if (command !== 'next_sync_uploads') return null;
    const index = told;
    told += 1;
    if (held) await gates[index]?.promise;
    return news[index];
  };
  return { calls, invoke, release: (index: number) => gates[index]?.resolve() };
}

const entry = (relative: string, albumId = 'alb'): HostRunFile => ({
  file: localFile(relative),
  albumId,
});

async function* partsOf(...lists: HostRunFile[][]): AsyncGenerator<HostRunFile[]> {
  for (const list of lists) yield list;
}

const callsOf = (calls: Call[], command: string) =>
  calls.filter(([name]) => name === command).map(([, args]) => args);

async function collect(run: AsyncIterable<HostRunNews>): Promise<HostRunNews[]> {
  const all: HostRunNews[] = [];
  for await (const news of run) all.push(news);
  return all;
}

describe('sending files through the host', () => {
  it('hands the host the list, then passes on its news until the run is over', async () => {
    const news: HostRunNews[] = [
      {
        ended: [{ index: 1, outcome: 'failed', reason: 'Upload failed' }],
        running: [0],
        done: false,
      },
      {
        ended: [{ index: 0, outcome: 'uploaded', image: 'abc', recordFailure: 'disk full' }],
        running: [],
        done: true,
      },
    ];
    const bridge = scriptedBridge(news);
    const run = sendFilesThroughHost(
      partsOf([entry('a.png'), entry('sub/b.png', 'folder-9')]),
      { token: 'tok', parallel: 3, hostJobId: 7 },
      new AbortController().signal,
      bridge.invoke,
    );
    expect(await collect(run)).toEqual(news);
    const runId = expect.stringMatching(/^[0-9a-f]{32}$/) as unknown;
    expect(callsOf(bridge.calls, 'start_sync_uploads')).toEqual([
      {
        runId,
        token: 'tok',
        parallel: 3,
        jobId: 7,
        files: [
          {
            path: `${FOLDER}/a.png`,
            filename: 'a.png',
            albumId: 'alb',
            modifiedAt: localFile('a.png').modified_at,
            size: localFile('a.png').size,
          },
          {
            path: `${FOLDER}/sub/b.png`,
            filename: 'b.png',
            albumId: 'folder-9',
            modifiedAt: localFile('sub/b.png').modified_at,
            size: localFile('sub/b.png').size,
          },
        ],
        complete: false,
      },
    ]);
    expect(callsOf(bridge.calls, 'add_sync_uploads')).toEqual([
      { runId, files: [], complete: true },
    ]);
    expect(callsOf(bridge.calls, 'next_sync_uploads')).toEqual([{ runId }, { runId }]);
    const ids = new Set(bridge.calls.map(([, args]) => args.runId));
    expect(ids.size).toBe(1);
  });

  it('parts that come later reach the host while its news flows', async () => {
    const later = asyncQueue<HostRunFile[]>();
    later.push([entry('a.png')]);
    const bridge = scriptedBridge(
      [
        { ended: [{ index: 0, outcome: 'uploaded', image: null }], running: [], done: false },
        { ended: [{ index: 1, outcome: 'uploaded', image: null }], running: [], done: true },
      ],
      true,
    );
    const seen: HostRunNews[] = [];
    const running = (async () => {
      const run = sendFilesThroughHost(
        later,
        { token: 't', parallel: 2 },
        new AbortController().signal,
        bridge.invoke,
      );
      for await (const news of run) seen.push(news);
    })();
    bridge.release(0);
    await expect.poll(() => seen.length).toBe(1);
    expect(callsOf(bridge.calls, 'add_sync_uploads')).toEqual([]);
    later.push([entry('b.png')]);
    later.end();
    await vi.waitFor(() =>
      expect(callsOf(bridge.calls, 'add_sync_uploads').map((args) => args.complete)).toEqual([
        false,
        true,
      ]),
    );
    bridge.release(1);
    await running;
    expect(seen).toHaveLength(2);
  });

  it('a part the host cannot take stops the run, and its failure ends the news', async () => {
    const calls: Call[] = [];
    let cancelled = false;
    const invoke = async (command: string, args: Record<string, unknown>) => {
      calls.push([command, args]);
      if (command === 'add_sync_uploads') throw 'The run has all its files already';
      if (command === 'cancel_upload') cancelled = true;
      if (command === 'next_sync_uploads') {
        await vi.waitFor(() => expect(cancelled).toBe(true));
        return { ended: [], running: [], done: true };
      }
      return null;
    };
    await expect(
      collect(
        sendFilesThroughHost(
          partsOf([entry('a.png')]),
          { token: 't', parallel: 1 },
          new AbortController().signal,
          invoke,
        ),
      ),
    ).rejects.toBe('The run has all its files already');
    const [start] = callsOf(calls, 'start_sync_uploads');
    expect(callsOf(calls, 'cancel_upload')).toEqual([{ uploadId: start?.runId }]);
  });

  it('a run without a host job asks for no records', async () => {
    const bridge = scriptedBridge([{ ended: [], running: [], done: true }]);
    await collect(
      sendFilesThroughHost(
        partsOf([entry('a.png')]),
        { token: 't', parallel: 1 },
        new AbortController().signal,
        bridge.invoke,
      ),
    );
    expect(bridge.calls[0]?.[1].jobId).toBeNull();
  });

  it('asks for location and camera data to be removed only when the job says so', async () => {
    const startOf = async (settings: HostRunSettings) => {
      const bridge = scriptedBridge([{ ended: [], running: [], done: true }]);
      await collect(
        sendFilesThroughHost(
          partsOf([entry('a.png')]),
          settings,
          new AbortController().signal,
          bridge.invoke,
        ),
      );
      return callsOf(bridge.calls, 'start_sync_uploads')[0];
    };
    expect(await startOf({ token: 't', parallel: 1, stripMetadata: true })).toMatchObject({
      stripMetadata: true,
    });
    expect(await startOf({ token: 't', parallel: 1 })).not.toHaveProperty('stripMetadata');
  });

  it('a long list goes over in parts that each fit one call, then the end of the list', async () => {
    const longName = `${'n'.repeat(400)}-`;
    const files = Array.from({ length: 3000 }, (_, i) => entry(`deep/${longName}${i}.png`));
    const bridge = scriptedBridge([{ ended: [], running: [], done: true }]);
    await collect(
      sendFilesThroughHost(
        partsOf(files),
        { token: 't', parallel: 4 },
        new AbortController().signal,
        bridge.invoke,
      ),
    );
    // The stand-in bridge says "done" at once; the list goes on being handed over.
    await vi.waitFor(() =>
      expect(callsOf(bridge.calls, 'add_sync_uploads').at(-1)?.complete).toBe(true),
    );
    const adds = callsOf(bridge.calls, 'add_sync_uploads');
    expect(adds.length).toBeGreaterThan(2);
    expect(adds.map((args) => args.complete)).toEqual([
      ...Array.from({ length: adds.length - 1 }, () => false),
      true,
    ]);
    for (const [command, args] of bridge.calls) {
      const bytes = new TextEncoder().encode(JSON.stringify({ cmd: command, args })).length;
      expect(bytes).toBeLessThan(1024 * 1024);
    }
    const [start] = callsOf(bridge.calls, 'start_sync_uploads');
    expect(start?.files).not.toEqual([]);
    const sent = [start, ...adds].flatMap((args) => args?.files as { path: string }[]);
    expect(sent.map((file) => file.path)).toEqual(files.map(({ file }) => file.path));
  });

  it('with nothing to send the run is complete from its start', async () => {
    const bridge = scriptedBridge([{ ended: [], running: [], done: true }]);
    await collect(
      sendFilesThroughHost(
        partsOf(),
        { token: 't', parallel: 2 },
        new AbortController().signal,
        bridge.invoke,
      ),
    );
    expect(callsOf(bridge.calls, 'start_sync_uploads').map((args) => args.complete)).toEqual([
      true,
    ]);
    expect(callsOf(bridge.calls, 'add_sync_uploads')).toEqual([]);
  });

  it('an empty list is one part', () => {
    expect(inParts([])).toEqual([[]]);
  });

  it('a stop cancels the run by its id; a stopped run sends nothing', async () => {
    const bridge = scriptedBridge(
      [
        { ended: [], running: [0], done: false },
        { ended: [{ index: 0, outcome: 'cancelled' }], running: [], done: true },
      ],
      true,
    );
    const stop = new AbortController();
    const seen: HostRunNews[] = [];
    const running = (async () => {
      for await (const news of sendFilesThroughHost(
        partsOf([entry('a.png')]),
        { token: 't', parallel: 1 },
        stop.signal,
        bridge.invoke,
      )) {
        seen.push(news);
      }
    })();
    bridge.release(0);
    await expect.poll(() => seen.length).toBe(1);
    stop.abort();
    bridge.release(1);
    await running;
    const [[, start]] = bridge.calls as [Call];
    expect(bridge.calls).toContainEqual(['cancel_upload', { uploadId: start.runId }]);

    const quiet = scriptedBridge([]);
    await expect(
      collect(
        sendFilesThroughHost(
          partsOf([entry('a.png')]),
          { token: 't', parallel: 1 },
          stop.signal,
          quiet.invoke,
        ),
      ),
    ).rejects.toThrow('Upload cancelled');
    expect(quiet.calls).toEqual([]);
  });

  it('news the page cannot read ends the run with its text', async () => {
    const oneFile = (news: unknown) =>
      collect(
        sendFilesThroughHost(
          partsOf([entry('a.png')]),
          { token: 't', parallel: 1 },
          new AbortController().signal,
          scriptedBridge([news as HostRunNews]).invoke,
        ),
      );
    await expect(
      oneFile({ ended: [{ index: 0, outcome: 'uploaded' }], running: [], done: true }),
    ).resolves.toEqual([
      { ended: [{ index: 0, outcome: 'uploaded', image: null }], running: [], done: true },
    ]);
    await expect(
      oneFile({ ended: [{ index: 0, outcome: 'lost' }], running: [], done: true }),
    ).rejects.toThrow('The news of the run could not be read');
  });

  it('a run hands the host each file with its target, the token, the uploads at once and its job', async () => {
    const world = fakeWorld({ scan: [localFile('a.jpg'), localFile('x/b.gif')] });
    const sent: [string, string, string, number, number | undefined][] = [];
    world.deps.host.sendFiles = async function* (parts, settings) {
      const files: HostRunFile[] = [];
      for await (const part of parts) files.push(...part);
      for (const { file, albumId } of files) {
        sent.push([file.path, settings.token, albumId, settings.parallel, settings.hostJobId]);
      }
      yield {
        ended: files.map((_, index) => ({ index, outcome: 'uploaded', image: null })),
        running: [],
        done: true,
      };
    };
    const store = createSyncJobsStore(memoryStorage(), world.deps);
    store.addJob({ id: '1', ...NEW_JOB, skipUnchanged: true, parallelUploads: 2 });
    await store.runSync('1', 'tok');
    expect(sent).toEqual([
      [`${FOLDER}/a.jpg`, 'tok', 'alb', 2, 7],
      [`${FOLDER}/x/b.gif`, 'tok', 'id:x', 2, 7],
    ]);
    expect(store.jobs.value[0]).toMatchObject({ status: 'idle', syncedCount: 2, failedCount: 0 });
  });

  it('logs each retry the host tells of, with the name of its file, before the file ends', async () => {
    const world = fakeWorld({ scan: [localFile('a.jpg'), localFile('b.jpg')] });
    world.deps.host.sendFiles = async function* (parts) {
      for await (const _part of parts) {
        // every file is handed over before the news
      }
      yield {
        ended: [],
        running: [0, 1],
        done: false,
        retries: [{ index: 1, seconds: 2, reason: 'HTTP 503' }],
      };
      yield {
        ended: [
          { index: 0, outcome: 'uploaded', image: null },
          { index: 1, outcome: 'uploaded', image: null },
        ],
        running: [],
        done: true,
      };
    };
    const store = createSyncJobsStore(memoryStorage(), world.deps);
    store.addJob({ id: '1', ...NEW_JOB, parallelUploads: 2 });
    await store.runSync('1', 'tok');
    const lines = store.logOf('1').value.lines.map((line) => line.replace(/^\[[^\]]*\] /, ''));
    const retry = lines.indexOf('Retrying b.jpg in 2 s (HTTP 503)');
    expect(retry).toBeGreaterThanOrEqual(0);
    expect(
      lines.findIndex((line) => line.includes('b.jpg') && line !== lines[retry]),
    ).toBeGreaterThan(retry);
    expect(store.jobs.value[0]).toMatchObject({ status: 'idle', syncedCount: 2, failedCount: 0 });
  });
});

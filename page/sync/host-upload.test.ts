import { describe, expect, it } from 'vitest';
import { memoryStorage } from '../stores/memory-storage';
import { deferred } from '../testing/deferred';
import { FOLDER, NEW_JOB, fakeWorld, localFile } from './fake-deps';
import { sendFileThroughHost } from './host-upload';
import { createSyncJobsStore } from './store';

type Call = [string, Record<string, unknown>];

// A bridge whose upload answers when the test says so.
function heldBridge() {
  const calls: Call[] = [];
  const answer = deferred<unknown>();
  const invoke = (command: string, args: Record<string, unknown>) => {
    calls.push([command, args]);
    if (command === 'upload_sync_file') return answer.promise;
    if (command === 'cancel_upload') answer.reject('Upload cancelled');
    return Promise.resolve(null);
  };
  return { calls, answer, invoke };
}

const file = localFile('sub/a.png');

describe('sending a file through the host', () => {
  it('asks the host to send the file and answers its answer unread', async () => {
    const bridge = heldBridge();
    const sending = sendFileThroughHost(file, 'tok', 'folder-9', undefined, bridge.invoke);
    bridge.answer.resolve({ files: { code: 200, name: 'n' } });
    await expect(sending).resolves.toEqual({ files: { code: 200, name: 'n' } });
    expect(bridge.calls).toEqual([
      [
        'upload_sync_file',
        {
          uploadId: expect.stringMatching(/^[0-9a-f]{32}$/) as unknown,
          path: `${FOLDER}/sub/a.png`,
          filename: 'a.png',
          albumId: 'folder-9',
          token: 'tok',
        },
      ],
    ]);
  });

  it('a stop cancels that very upload, and the host’s text is the failure', async () => {
    const bridge = heldBridge();
    const stop = new AbortController();
    const sending = sendFileThroughHost(file, 'tok', 'a', stop.signal, bridge.invoke);
    stop.abort();
    await expect(sending).rejects.toBe('Upload cancelled');
    const [[, upload], cancel] = bridge.calls as [Call, Call];
    expect(cancel).toEqual(['cancel_upload', { uploadId: upload.uploadId }]);
  });

  it('sends nothing when already stopped, and cancels nothing once answered', async () => {
    const bridge = heldBridge();
    const stopped = new AbortController();
    stopped.abort();
    await expect(
      sendFileThroughHost(file, 't', 'a', stopped.signal, bridge.invoke),
    ).rejects.toThrow('Upload cancelled');
    expect(bridge.calls).toEqual([]);

    const later = new AbortController();
    const sending = sendFileThroughHost(file, 't', 'a', later.signal, bridge.invoke);
    bridge.answer.resolve({});
    await sending;
    later.abort();
    expect(bridge.calls.map(([command]) => command)).toEqual(['upload_sync_file']);
  });

  it('a run with the host sending reads no bytes and makes no upload request of its own', async () => {
    const world = fakeWorld({ scan: [localFile('a.jpg'), localFile('x/b.gif')] });
    const sent: [string, string, string][] = [];
    world.deps.readFile = () => Promise.reject(new Error('read in the page'));
    world.deps.uploadImage = () => Promise.reject(new Error('uploaded by the page'));
    world.deps.sendFile = async (local, token, albumId) => {
      sent.push([local.path, token, albumId]);
      return { files: { code: 200, name: `n-${local.filename}` } };
    };
    const store = createSyncJobsStore(memoryStorage(), world.deps);
    store.addJob({ id: '1', ...NEW_JOB, skipUnchanged: true });
    await store.runSync('1', 'tok');
    expect(sent).toEqual([
      [`${FOLDER}/a.jpg`, 'tok', 'alb'],
      [`${FOLDER}/x/b.gif`, 'tok', 'id:x'],
    ]);
    expect([...world.records.values()].map((r) => r.outcome)).toEqual([
      { status: 'synced', remoteId: 'n-a.jpg' },
      { status: 'synced', remoteId: 'n-b.gif' },
    ]);
  });
});

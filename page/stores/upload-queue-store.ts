// The upload queue: its rows, their uploads, the album they go to and the batch of finished names
// waiting to be sent to that album. It lives as long as the page, so leaving the Upload view
// neither loses a row nor stops an upload or a waiting batch.
import { batch, computed, effect, signal, untracked, type ReadonlySignal } from '@preact/signals';
import { readUploadAnswer } from '../api/answers';
import type { ServiceClient } from '../api/client';
import type { UploadReading } from '../api/types';
import { decideRetry } from '../api/retry-rule';
import { failureOfUpload } from '../api/upload';
import type { AuthStore } from './auth-store';
import { createAlbumChoice, type AlbumChoice } from './upload-queue/album-choice';
import {
  queueLimitsFrom,
  sortBatch,
  type LeftOutFile,
  type QueueLimits,
} from './upload-queue/add-files';
import { AlbumBatch } from './upload-queue/album-batch';
import { newItemId, type QueueItem } from './upload-queue/queue-item';
import { createSpeedMeter } from './upload-queue/speed-meter';

export type { QueueItem, QueueStatus } from './upload-queue/queue-item';
export {
  FILE_CHOOSER_ACCEPT,
  type LeftOutFile,
  type LeftOutReason,
  type QueueLimits,
} from './upload-queue/add-files';

export type UploadService = Pick<ServiceClient, 'uploadImage' | 'addImagesToAlbum' | 'listAlbums'>;

export interface UploadQueueStore extends AlbumChoice {
  readonly items: ReadonlySignal<readonly QueueItem[]>;
  // The largest file and the queue size, from the session's upload limits.
  readonly limits: ReadonlySignal<QueueLimits>;
  // The files the latest batch left out, each with its reason; empty when it took them all.
  readonly leftOut: ReadonlySignal<readonly LeftOutFile[]>;
  dismissLeftOut(): void;
  // Queues the files that pass the checks and starts their uploads at once.
  addFiles(files: readonly File[]): void;
  // Aborts an uploading row's request; the row then fails with "Upload cancelled".
  cancel(id: string): void;
  // Uploads a failed row's file again, in place.
  retry(id: string): void;
  clearDone(): void;
  doneUrls(): string[];
  // Stops the batch timer and every running upload.
  dispose(): void;
}

const UPLOAD_FAILED = 'Upload failed';
// Where nothing can look for the image first, a lost answer is not sent again: it may be stored.
export const ANSWER_LOST = 'the answer was lost; the image may be stored';

function failureText(failure: unknown): string {
  if (failure instanceof Error) return failure.message || 'Failed';
  return typeof failure === 'string' && failure ? failure : 'Failed';
}

function outcomeOf(reading: UploadReading): Partial<QueueItem> {
  switch (reading.kind) {
    case 'uploaded': {
      const { url, view_url, thumbnail_url } = reading.image;
      return { status: 'done', progress: 100, result: { url, view_url, thumbnail_url } };
    }
    case 'refused':
      return { status: 'error', error: reading.status || UPLOAD_FAILED };
    case 'unreadable':
      return { status: 'error', error: UPLOAD_FAILED };
  }
}

export function createUploadQueueStore(auth: AuthStore, service: UploadService): UploadQueueStore {
  const items = signal<readonly QueueItem[]>([]);
  const leftOut = signal<readonly LeftOutFile[]>([]);
  const albumChoice = createAlbumChoice(auth, service.listAlbums);
  const { selectedAlbumId } = albumChoice;
  const files = new Map<string, File>();
  // One controller per running upload; an answer counts only while its controller is the row's.
  const running = new Map<string, AbortController>();
  // The timers of rows waiting to go again.
  const waiting = new Map<string, ReturnType<typeof setTimeout>>();
  // A 429 asks the whole queue to wait: no row goes again before this moment.
  let heldUntil = 0;

  const albumBatch = new AlbumBatch((token, albumId, names) => {
    service.addImagesToAlbum(token, albumId, names).catch(() => undefined);
  });
  const stopTargetUpdates = effect(() => {
    albumBatch.setTarget(auth.token.value, selectedAlbumId.value);
  });

  // The rows, their links and the album belong to the account they were made under: another
  // user of the machine must not find them after a logout or a change of account. Uploads under
  // way still reach the service for that account; only their rows go.
  const forgetAccount = () => {
    for (const timer of waiting.values()) clearTimeout(timer);
    waiting.clear();
    running.clear();
    files.clear();
    albumBatch.drop();
    batch(() => {
      albumChoice.forget();
      items.value = [];
    });
  };
  let accountUser = auth.userId.peek();
  const stopAccountWatch = effect(() => {
    const user = auth.userId.value;
    const previous = accountUser;
    accountUser = user;
    if (previous !== '' && previous !== user) untracked(forgetAccount);
  });

  const update = (id: string, change: Partial<QueueItem>) => {
    items.value = items.peek().map((item) => (item.id === id ? { ...item, ...change } : item));
  };

  const startUpload = (id: string, file: File, token: string, albumId: string, attempt = 1) => {
    const controller = new AbortController();
    running.set(id, controller);
    const isCurrent = () => running.get(id) === controller;
    const end = (change: Partial<QueueItem>) => {
      running.delete(id);
      update(id, { ...change, bytesPerSecond: undefined });
    };
    const meter = createSpeedMeter(file.size);
    update(id, {
      status: 'uploading',
      progress: 0,
      bytesPerSecond: undefined,
      error: undefined,
      result: undefined,
    });
    const onProgress = (percent: number) => {
      if (!isCurrent()) return;
      const speed = meter.report(percent);
      update(
        id,
        speed === null ? { progress: percent } : { progress: percent, bytesPerSecond: speed },
      );
    };
    service
      .uploadImage(file, {
        token: token || undefined,
        albumId: albumId || undefined,
        onProgress,
        signal: controller.signal,
      })
      .then(
        (answer) => {
          if (!isCurrent()) return;
          const reading = readUploadAnswer(answer);
          end(outcomeOf(reading));
          if (reading.kind === 'uploaded' && albumId && token && reading.image.name) {
            albumBatch.add(reading.image.name);
          }
        },
        (failure: unknown) => {
          if (!isCurrent()) return;
          const kind = failureOfUpload(failure);
          if (kind === undefined || controller.signal.aborted) {
            end({ status: 'error', error: failureText(failure) });
            return;
          }
          if (kind.kind === 'network' && kind.error === 'answer-lost') {
            end({ status: 'error', error: ANSWER_LOST });
            return;
          }
          const decision = decideRetry(kind, attempt);
          if (!decision.retry) {
            end({ status: 'error', error: failureText(failure) });
            return;
          }
          const now = Date.now();
          if (kind.kind === 'status' && kind.status === 429) {
            heldUntil = Math.max(heldUntil, now + decision.waitMs);
          }
          const waitMs = Math.max(decision.waitMs, heldUntil - now);
          update(id, { status: 'retrying', bytesPerSecond: undefined });
          // The row stays its controller's while it waits, so a cancel reaches it.
          waiting.set(
            id,
            setTimeout(() => {
              waiting.delete(id);
              if (isCurrent()) startUpload(id, file, token, albumId, attempt + 1);
            }, waitMs),
          );
        },
      );
  };

  return {
    ...albumChoice,
    items,
    limits: computed(() => queueLimitsFrom(auth.uploadLimits.value)),
    leftOut,
    dismissLeftOut() {
      leftOut.value = [];
    },

    addFiles(incoming) {
      const queue = items.peek();
      const sorted = sortBatch(incoming, queue.length, queueLimitsFrom(auth.uploadLimits.peek()));
      const { accepted } = sorted;
      leftOut.value = sorted.leftOut;
      if (accepted.length === 0) return;
      const taken = new Set(queue.map((item) => item.id));
      const added = accepted.map((file) => {
        const id = newItemId(taken);
        taken.add(id);
        files.set(id, file);
        return { id, file };
      });
      items.value = [
        ...queue,
        ...added.map(({ id, file }): QueueItem => ({
          id,
          fileName: file.name,
          fileSize: file.size,
          status: 'pending',
          progress: 0,
        })),
      ];
      const token = auth.token.peek();
      const albumId = selectedAlbumId.peek();
      for (const { id, file } of added) startUpload(id, file, token, albumId);
    },

    cancel(id) {
      const timer = waiting.get(id);
      if (timer !== undefined) {
        clearTimeout(timer);
        waiting.delete(id);
        running.delete(id);
        update(id, { status: 'error', error: 'Upload cancelled', bytesPerSecond: undefined });
        return;
      }
      running.get(id)?.abort();
    },

    retry(id) {
      const file = files.get(id);
      const item = items.peek().find((entry) => entry.id === id);
      if (file && item?.status === 'error') {
        startUpload(id, file, auth.token.peek(), selectedAlbumId.peek());
      }
    },

    clearDone() {
      const queue = items.peek();
      for (const item of queue) if (item.status === 'done') files.delete(item.id);
      items.value = queue.filter((item) => item.status !== 'done');
    },

    doneUrls() {
      return items
        .peek()
        .flatMap((item) => (item.status === 'done' && item.result ? [item.result.url] : []));
    },

    dispose() {
      stopTargetUpdates();
      stopAccountWatch();
      albumBatch.dispose();
      for (const timer of waiting.values()) clearTimeout(timer);
      waiting.clear();
      for (const controller of running.values()) controller.abort();
    },
  };
}

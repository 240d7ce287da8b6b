// Sync files sent by the host itself: it reads each file and posts it to the service, several at
// once on its own threads, so that neither the bytes nor a call per file cross the bridge. The
// page hands over the list and then asks for news until the run is over.
import { invoke, invokeReading } from '../bridge';
import type { SyncUploadEnd, SyncUploadFile, SyncUploadNews } from '../bridge/contract';
import type { HostRunEnd, HostRunFile, HostRunNews, HostRunSettings } from './types';

const CANCELLED = 'Upload cancelled';
const UNREADABLE_NEWS = 'The news of the run could not be read';

// A bridge call may carry at most 1 MiB; a character of a path takes at most 3 bytes of UTF-8.
const LIST_CHARACTERS_PER_CALL = 256 * 1024;

// Random, so that an id cancelled by an earlier page never matches a run of this one.
function newRunId(): string {
  const bytes = crypto.getRandomValues(new Uint8Array(16));
  return Array.from(bytes, (byte) => byte.toString(16).padStart(2, '0')).join('');
}

function wireFile({ file, albumId }: HostRunFile): SyncUploadFile {
  return {
    path: file.path,
    filename: file.filename,
    albumId,
    modifiedAt: file.modified_at,
    size: file.size,
  };
}

const unreadableNews = (): never => {
  throw new Error(UNREADABLE_NEWS);
};

// An upload the host names no image for counts as uploaded without one.
function runEnd(end: SyncUploadEnd): HostRunEnd {
  switch (end.outcome) {
    case 'uploaded':
    case 'duplicate':
      return { ...end, outcome: end.outcome, image: end.image ?? null };
    default:
      return end;
  }
}

function runNews(news: SyncUploadNews): HostRunNews {
  return { ...news, ended: news.ended.map(runEnd) };
}

// The list in parts small enough for one call each; always at least one part.
export function inParts(files: readonly HostRunFile[]): SyncUploadFile[][] {
  const parts: SyncUploadFile[][] = [[]];
  let characters = 0;
  for (const file of files) {
    const wire = wireFile(file);
    const size = JSON.stringify(wire).length + 1;
    const current = parts[parts.length - 1] ?? [];
    if (current.length > 0 && characters + size > LIST_CHARACTERS_PER_CALL) {
      parts.push([wire]);
      characters = size;
    } else {
      current.push(wire);
      characters += size;
    }
  }
  return parts;
}

// Hands the parts to the host as they come, the first one starting the run, while the news
// flows back. A part that cannot be handed over stops the run, and its failure ends the news.
export async function* sendFilesThroughHost(
  parts: AsyncIterable<readonly HostRunFile[]>,
  settings: HostRunSettings,
  signal: AbortSignal,
): AsyncGenerator<HostRunNews> {
  if (signal.aborted) throw new Error(CANCELLED);
  const runId = newRunId();
  const cancel = () => {
    // The files in flight then end cancelled; a failed cancel leaves them to finish.
    invoke('cancel_upload', { uploadId: runId }).catch(() => undefined);
  };
  signal.addEventListener('abort', cancel, { once: true });
  const source = parts[Symbol.asyncIterator]();
  try {
    const first = await source.next();
    // The run starts with the first files, so that they need no call of their own.
    const [starting = [], ...restOfFirst] = first.done === true ? [] : inParts(first.value);
    await invoke('start_sync_uploads', {
      runId,
      token: settings.token,
      parallel: settings.parallel,
      jobId: settings.hostJobId ?? null,
      ...(settings.stripMetadata === true ? { stripMetadata: true } : {}),
      ...(settings.skipDuplicates === true ? { skipDuplicates: true } : {}),
      files: starting,
      complete: first.done === true,
    });
    let handOverFailure: { failure: unknown } | undefined;
    const add = async (files: SyncUploadFile[]) => {
      if (files.length > 0) await invoke('add_sync_uploads', { runId, files, complete: false });
    };
    const handOver = async () => {
      for (const files of restOfFirst) await add(files);
      for (let part = await source.next(); part.done !== true; part = await source.next()) {
        for (const files of inParts(part.value)) await add(files);
      }
      await invoke('add_sync_uploads', { runId, files: [], complete: true });
    };
    if (first.done !== true) {
      handOver().catch((failure: unknown) => {
        handOverFailure = { failure };
        cancel();
      });
    }
    for (;;) {
      const news = runNews(await invokeReading('next_sync_uploads', { runId }, unreadableNews));
      yield news;
      if (news.done) break;
    }
    if (handOverFailure) throw handOverFailure.failure;
  } finally {
    signal.removeEventListener('abort', cancel);
  }
}

// A local file's bytes for a sync run. The host opens the file and answers a one-time URL of our
// own origin that streams it, so the bytes reach the page as they are: no JSON number array to
// parse, and the page never holds more than the Blob.
import { invokeCommand } from '../bridge';

interface OpenedForPage {
  url: string;
  size: number;
}

export type Fetcher = (url: string, init: RequestInit) => Promise<Response>;

const CANCELLED = 'Upload cancelled';

function isAbort(failure: unknown): boolean {
  return failure instanceof Error && failure.name === 'AbortError';
}

export async function readLocalFile(
  path: string,
  signal?: AbortSignal,
  fetcher: Fetcher = (url, init) => fetch(url, init),
): Promise<Blob> {
  if (signal?.aborted) throw new Error(CANCELLED);
  const opened = await invokeCommand<OpenedForPage>('open_file_for_page', { path });
  const readFailure = (reason: string) => new Error(`Failed to read file ${path}: ${reason}`);
  try {
    const response = await fetcher(opened.url, { signal, cache: 'no-store' });
    if (!response.ok) throw readFailure(await response.text());
    const blob = await response.blob();
    // The host sends what the file holds when it is read; a file written meanwhile differs.
    if (blob.size !== opened.size) {
      throw readFailure(
        `the file changed while it was read (${blob.size} of ${opened.size} bytes)`,
      );
    }
    return blob;
  } catch (failure) {
    if (signal?.aborted || isAbort(failure)) throw new Error(CANCELLED);
    throw failure instanceof Error && failure.message.startsWith('Failed to read file ')
      ? failure
      : readFailure(failure instanceof Error ? failure.message : String(failure));
  }
}

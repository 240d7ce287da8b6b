// @vitest-environment jsdom
// @vitest-environment-options {"url": "http://page.test/"}
import { spawn } from 'node:child_process';
import { createServer } from 'node:net';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { JSDOM } from 'jsdom';
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';

// The page's real XMLHttpRequest (jsdom's, over the network) against the stand-in service. The
// page has an origin of its own, as in the host, so every upload is a cross-origin request with a
// preflight for User-Token, answered by the stand-in's CORS headers.

const PAGE_ORIGIN = 'http://page.test';
const standInScript = join(
  dirname(fileURLToPath(import.meta.url)),
  '../../tools/stand-in/server.mjs',
);

interface StandIn {
  url: string;
  close(): void;
}
interface LogEntry {
  method: string;
  path: string;
  hasUserToken: boolean;
  userToken: string | null;
  parts: { name: string; filename?: string; size?: number; value?: string }[] | null;
}
type Client = typeof import('./client');

let standIn: StandIn;
let client: Client;

// Node loads the service as it is, in a process of its own, rather than through the test transform.
function startStandIn(): Promise<StandIn> {
  const child = spawn(
    process.execPath,
    [standInScript, '--port', '0', '--allow-origin', PAGE_ORIGIN],
    { stdio: ['ignore', 'pipe', 'inherit'] },
  );
  return new Promise((resolve, reject) => {
    let out = '';
    child.once('error', reject);
    child.once('exit', (code) => reject(new Error(`stand-in exited with ${code}: ${out}`)));
    child.stdout.setEncoding('utf8');
    child.stdout.on('data', (chunk: string) => {
      out += chunk;
      const listening = /listening on (\S+)/.exec(out);
      if (listening?.[1]) resolve({ url: listening[1], close: () => child.kill() });
    });
  });
}

// The request base is fixed when the client loads, so each service address needs a fresh load.
async function clientFor(serviceUrl: string): Promise<Client> {
  vi.stubGlobal('__TAVRIN_SERVICE_URL__', serviceUrl);
  vi.resetModules();
  return import('./client');
}

async function control(path: string, body?: unknown): Promise<unknown> {
  const response = await fetch(`${standIn.url}${path}`, {
    method: body === undefined ? 'GET' : 'POST',
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return response.json();
}

async function logIn(username: string, password: string): Promise<string> {
  const response = await fetch(`${standIn.url}/login?json&app`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
    body: new URLSearchParams({ username, password }).toString(),
  });
  const answer = (await response.json()) as { app: { token: string } };
  return answer.app.token;
}

async function uploadsReceived(): Promise<LogEntry[]> {
  const entries = (await control('/__log')) as LogEntry[];
  return entries.filter(
    (entry) => entry.method === 'POST' && entry.path === '/api/upload/file/json/',
  );
}

function image(size: number, name = 'photo.png'): File {
  return new File([new Uint8Array(size).fill(7)], name, { type: 'image/png' });
}

function portWithNothingListening(): Promise<number> {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const address = server.address();
      const port = typeof address === 'object' && address ? address.port : 0;
      server.close(() => resolve(port));
    });
  });
}

beforeAll(async () => {
  standIn = await startStandIn();
  client = await clientFor(standIn.url);
});

afterAll(() => {
  vi.unstubAllGlobals();
  standIn.close();
});

beforeEach(async () => {
  await control('/__reset', {});
});

describe('uploads over the network', () => {
  it('uploads a guest image with only the file part and no User-Token', async () => {
    const answer = await client.uploadImage(image(10_000, 'guest shot.png'));
    expect(client.isUploadSuccess(answer)).toBe(true);
    const [entry, ...others] = await uploadsReceived();
    expect(others).toEqual([]);
    expect(entry?.hasUserToken).toBe(false);
    expect(entry?.parts?.map((part) => part.name)).toEqual(['file']);
    expect(entry?.parts?.[0]).toMatchObject({ filename: 'guest shot.png', size: 10_000 });
  });

  it('sends the token and the album part after the file', async () => {
    const token = await logIn('premium', 'premium123');
    const answer = (await client.uploadImage(image(3 * 1024 * 1024), {
      token,
      albumId: '104',
    })) as {
      files?: { code?: number; album_id?: number };
    };
    expect(answer.files).toMatchObject({ code: 200, album_id: 104 });
    const [entry] = await uploadsReceived();
    expect(entry?.userToken).toBe(token);
    expect(entry?.parts?.map((part) => part.name)).toEqual(['file', 'albumid']);
    expect(entry?.parts?.[1]).toMatchObject({ value: '104' });
  });

  it('reports upload progress up to 100', async () => {
    // jsdom reports upload progress only for requests that need no preflight, so this upload
    // comes from a page window of the service's own origin; jsdom then reports once, at the end.
    const page = new JSDOM('<!DOCTYPE html>', { url: `${standIn.url}/` });
    vi.stubGlobal('XMLHttpRequest', page.window.XMLHttpRequest);
    vi.stubGlobal('FormData', page.window.FormData);
    try {
      const percents: number[] = [];
      const file = new page.window.File([new Uint8Array(512 * 1024)], 'big.png');
      const answer = await client.uploadImage(file, {
        onProgress: (percent) => percents.push(percent),
      });
      expect(client.isUploadSuccess(answer)).toBe(true);
      expect(percents.length).toBeGreaterThan(0);
      expect(percents.at(-1)).toBe(100);
      expect([...percents].sort((a, b) => a - b)).toEqual(percents);
    } finally {
      vi.unstubAllGlobals();
      page.window.close();
    }
  });

  it('gives back a refusal answer as a completed call', async () => {
    const answer = (await client.uploadImage(image(2 * 1024 * 1024))) as {
      files?: { status?: string };
    };
    expect(client.isUploadSuccess(answer)).toBe(false);
    expect(answer.files?.status).toMatch(/too large/i);
  });

  it('fails with the status and the title of an HTML error page', async () => {
    await control('/__misbehave', { mode: 'html502' });
    const page = await fetch(`${standIn.url}/api/upload/file/json/`, { method: 'POST' });
    const html = await page.text();
    expect(html.length).toBeGreaterThan(200);
    expect(html).toContain('<title>502 Bad Gateway</title>');

    await expect(client.uploadImage(image(1000))).rejects.toThrow(
      new Error('Server error (502): 502 Bad Gateway'),
    );
  });

  it('fails with "Upload failed" when nothing listens', async () => {
    const unreachable = await clientFor(`http://127.0.0.1:${await portWithNothingListening()}`);
    await expect(unreachable.uploadImage(image(1000))).rejects.toThrow(new Error('Upload failed'));
  });
});

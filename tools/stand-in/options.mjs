import { isIP } from 'node:net';
import { parseArgs } from 'node:util';

/** @param {string} host */
export function isLoopback(host) {
  if (host === 'localhost') return true;
  if (isIP(host) === 4) return host.startsWith('127.');
  return host === '::1';
}

export const USAGE = `usage: node tools/stand-in/server.mjs [--port 8787] [--host 127.0.0.1]
       [--image-host <origin>] [--image-port <port>] [--allow-origin <origin>]... [--verbose]`;

/**
 * @param {string | undefined} text
 * @param {string} name
 * @returns {{ ok: true, value: number | undefined } | { ok: false, error: string }}
 */
function parsePort(text, name) {
  if (text === undefined) return { ok: true, value: undefined };
  const value = Number(text);
  if (!/^\d+$/.test(text) || value > 65535) return { ok: false, error: `${name} must be 0-65535` };
  return { ok: true, value };
}

/**
 * @param {string[]} argv the arguments after the script name
 * @returns {{ ok: true, value: import('./server.mjs').StandInOptions } | { ok: false, error: string }}
 */
export function parseCommandLine(argv) {
  let parsed;
  try {
    parsed = parseArgs({
      args: argv,
      options: {
        port: { type: 'string' },
        host: { type: 'string' },
        'image-host': { type: 'string' },
        'image-port': { type: 'string' },
        'allow-origin': { type: 'string', multiple: true },
        verbose: { type: 'boolean' },
      },
      strict: true,
    });
  } catch (error) {
    return { ok: false, error: error instanceof Error ? error.message : String(error) };
  }
  const { values } = parsed;
  const port = parsePort(values.port ?? '8787', '--port');
  if (!port.ok) return port;
  const imagePort = parsePort(values['image-port'], '--image-port');
  if (!imagePort.ok) return imagePort;
  const host = values.host ?? '127.0.0.1';
  if (!isLoopback(host)) return { ok: false, error: '--host must be a loopback address' };
  const imageHost = values['image-host'];
  if (imageHost !== undefined && !/^https?:\/\/[^/]+\/?$/.test(imageHost)) {
    return { ok: false, error: '--image-host must be an origin such as http://127.0.0.1:8788' };
  }
  return {
    ok: true,
    value: {
      port: port.value,
      host,
      imageHost,
      imagePort: imagePort.value,
      allowOrigins: values['allow-origin'] ?? [],
      verbose: values.verbose === true,
    },
  };
}

#!/usr/bin/env node
import { createServer } from 'node:http';
import { isIP } from 'node:net';
import { pathToFileURL } from 'node:url';
import { createRequestHandler } from './app.mjs';
import { PAGE_ORIGINS, normalizeOrigin } from './cors.mjs';
import { Misbehaviour } from './misbehaviour.mjs';
import { USAGE, isLoopback, parseCommandLine } from './options.mjs';
import { RequestLog } from './request-log.mjs';
import { ServiceState } from './state.mjs';

/**
 * @typedef {object} StandInOptions
 * @property {number} [port] 0 picks a free port
 * @property {string} [host] a loopback address or "localhost"
 * @property {string} [imageHost] public origin written into image links; defaults to the
 *   image listener (with `imagePort`) or the service itself
 * @property {number} [imagePort] also listen here, so images can come from a second origin
 * @property {string[]} [allowOrigins] page origins allowed besides the app's own
 * @property {boolean} [verbose] print method and path of each request
 * @property {(line: string) => void} [print]
 *
 * @typedef {object} RunningStandIn
 * @property {string} url the service origin, e.g. http://127.0.0.1:8787
 * @property {string} imageHostUrl the origin image links point at
 * @property {() => Promise<void>} close
 */

/** @param {string} host */
const hostInUrl = (host) => (isIP(host) === 6 ? `[${host}]` : host);

/**
 * @param {import('node:http').Server} server
 * @param {number} port
 * @param {string} host
 * @returns {Promise<number>} the bound port
 */
function listen(server, port, host) {
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, () => {
      server.off('error', reject);
      const address = server.address();
      resolve(typeof address === 'object' && address ? address.port : port);
    });
  });
}

/** @param {import('node:http').Server} server */
function shut(server) {
  return new Promise((resolve) => {
    server.close(() => resolve(undefined));
    server.closeAllConnections();
  });
}

/**
 * Starts the stand-in service in this process.
 * @param {StandInOptions} [options]
 * @returns {Promise<RunningStandIn>}
 */
export async function startStandIn(options = {}) {
  const { port = 0, host = '127.0.0.1', imagePort, verbose = false, print = console.log } = options;
  if (!isLoopback(host)) {
    throw new Error(`refusing to listen on ${host}: the stand-in serves loopback addresses only`);
  }
  const origins = { service: '', imageHost: '' };
  /** @type {Set<import('node:net').Socket>} */
  const heldSockets = new Set();
  const handler = createRequestHandler({
    state: new ServiceState(),
    log: new RequestLog(),
    misbehaviour: new Misbehaviour(),
    origins,
    allowedOrigins: new Set([
      ...PAGE_ORIGINS,
      ...(options.allowOrigins ?? []).map(normalizeOrigin),
    ]),
    verbose,
    print,
    heldSockets,
  });

  const serviceServer = createServer(handler);
  const servers = [serviceServer];
  const boundPort = await listen(serviceServer, port, host);
  origins.service = `http://${hostInUrl(host)}:${boundPort}`;
  origins.imageHost = origins.service;
  if (imagePort !== undefined) {
    const imageServer = createServer(handler);
    servers.push(imageServer);
    try {
      const boundImagePort = await listen(imageServer, imagePort, host);
      origins.imageHost = `http://${hostInUrl(host)}:${boundImagePort}`;
    } catch (error) {
      await shut(serviceServer);
      throw error;
    }
  }
  if (options.imageHost) origins.imageHost = normalizeOrigin(options.imageHost);

  return {
    url: origins.service,
    imageHostUrl: origins.imageHost,
    close: async () => {
      for (const socket of heldSockets) socket.destroy();
      await Promise.all(servers.map(shut));
    },
  };
}

async function main() {
  const parsed = parseCommandLine(process.argv.slice(2));
  if (!parsed.ok) {
    console.error(`stand-in: ${parsed.error}\n${USAGE}`);
    process.exit(2);
  }
  try {
    const running = await startStandIn(parsed.value);
    if (running.imageHostUrl !== running.url) {
      console.log(`stand-in image links point at ${running.imageHostUrl}`);
    }
    console.log(`stand-in listening on ${running.url}`);
    const stop = () => running.close().then(() => process.exit(0));
    process.once('SIGINT', stop);
    process.once('SIGTERM', stop);
  } catch (error) {
    console.error(`stand-in: ${error instanceof Error ? error.message : String(error)}`);
    process.exit(1);
  }
}

if (process.argv[1] && import.meta.url === pathToFileURL(process.argv[1]).href) await main();

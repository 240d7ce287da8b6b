import { fileURLToPath } from 'node:url';

export const repoRoot = fileURLToPath(new URL('../..', import.meta.url));

// The test build is compiled against a stand-in service on this loopback port.
export const standInPort = Number(process.env.TAVRIN_E2E_SERVICE_PORT ?? 47821);
export const serviceUrl = `http://127.0.0.1:${standInPort}`;

export const appBinary =
  process.env.TAVRIN_E2E_BINARY ?? `${repoRoot}build-e2e/host/tavrin-desktop`;

export const artifactsDir = `${repoRoot}e2e/artifacts`;

export const closeWindowTool =
  process.env.TAVRIN_E2E_CLOSE_WINDOW ?? `${repoRoot}build-e2e/host/close-window`;

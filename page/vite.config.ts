import { defineConfig } from 'vitest/config';
import { fileURLToPath } from 'node:url';

const here = fileURLToPath(new URL('.', import.meta.url));

// The service origins are build settings: CMake passes them in the environment so the page and
// the host's content-security policy always name the same hosts.
const serviceUrl = process.env.TAVRIN_SERVICE_URL ?? 'https://tavrin.app';
const imageHostUrl = process.env.TAVRIN_IMAGE_HOST_URL ?? 'https://i.tavrin.app';

export default defineConfig({
  root: here,
  base: '/',
  define: {
    __TAVRIN_SERVICE_URL__: JSON.stringify(serviceUrl),
    __TAVRIN_IMAGE_HOST_URL__: JSON.stringify(imageHostUrl),
  },
  oxc: { jsx: { runtime: 'automatic', importSource: 'preact' } },
  build: {
    outDir: process.env.TAVRIN_PAGE_OUT_DIR ?? `${here}/../dist`,
    emptyOutDir: true,
    modulePreload: false,
    target: 'es2022',
    reportCompressedSize: false,
  },
  server: { port: 1420, strictPort: true },
  test: {
    environment: 'jsdom',
    include: ['**/*.test.ts', '**/*.test.tsx'],
    restoreMocks: true,
  },
});

// The packer is the last build step that can stop a page whose policy would let inline script run.
import { spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import assert from 'node:assert/strict';

const packer = new URL('./pack-page.mjs', import.meta.url).pathname;

function pack(files) {
  const dir = mkdtempSync(join(tmpdir(), 'pack-page-'));
  try {
    for (const [name, content] of Object.entries(files)) {
      mkdirSync(join(dir, 'dist', name, '..'), { recursive: true });
      writeFileSync(join(dir, 'dist', name), content);
    }
    const out = join(dir, 'page_table.cpp');
    const run = spawnSync(process.execPath, [packer, join(dir, 'dist'), out], { encoding: 'utf8' });
    const source = run.status === 0 ? readFileSync(out, 'utf8') : '';
    return { status: run.status, stderr: run.stderr, source };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

test('a page without any script fails the build', () => {
  const run = pack({ 'index.html': '<!doctype html><title>t</title>' });
  assert.notEqual(run.status, 0);
  assert.match(run.stderr, /no script, so the policy would get no script hash/);
});

test('every script gets its hash source', () => {
  const run = pack({ 'index.html': '<!doctype html>', 'assets/app.js': 'console.log(1);' });
  assert.equal(run.status, 0, run.stderr);
  assert.ok(run.source.includes(`"'sha256-NcFG924SlHfGQGG8hFEeEJDz1NgFlxPmZj3Us1sfdkI='"`));
});

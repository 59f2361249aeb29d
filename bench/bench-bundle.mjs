// What a terminal downloads before it can show the sign-in: the entry script of the
// production front end and every script and style it loads up front, gzipped as the
// hosts send them. The goal is 150 KB gzip for the entry script; this reports the
// figures and fails when the goal does not hold.
//   npm --prefix frontend run build && node --test bench/bench-bundle.mjs
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { it } from 'node:test';
import { fileURLToPath } from 'node:url';
import { gzipSync } from 'node:zlib';

const GOAL_KB = 150;
const dist = join(dirname(fileURLToPath(import.meta.url)), '../frontend/dist');

const kb = (bytes) => (bytes / 1024).toFixed(2);
const gzipped = (file) => gzipSync(readFileSync(join(dist, file))).length;

it('the front end loads its sign-in in a small entry script', (t) => {
  if (!existsSync(join(dist, 'index.html'))) return t.skip('the front end is not built');
  const html = readFileSync(join(dist, 'index.html'), 'utf8');
  const entry = html.match(/<script type="module"[^>]*src="\/([^"]+)"/)?.[1];
  assert.ok(entry, 'index.html names its entry script');
  const upFront = [...html.matchAll(/<link rel="(?:modulepreload|stylesheet)"[^>]*href="\/([^"]+)"/g)].map((m) => m[1]);
  const entryKb = gzipped(entry) / 1024;
  const total = [entry, ...upFront].reduce((sum, file) => sum + gzipped(file), 0);
  console.log(`entry script ${entry}: ${entryKb.toFixed(2)} KB gzip (goal ${GOAL_KB} KB)`);
  console.log(`everything loaded up front (${1 + upFront.length} files): ${kb(total)} KB gzip`);
  assert.ok(entryKb <= GOAL_KB, `the entry script is ${entryKb.toFixed(2)} KB gzip, over ${GOAL_KB} KB`);
});

// Runs every *.test.mjs here, one file at a time, prints each test as it
// ends and closes with "N passed, N failed". With STOWBOX_JUNIT set, a JUnit
// report is written there as well.
import { createWriteStream } from 'node:fs';
import { readdir } from 'node:fs/promises';
import { join } from 'node:path';
import { PassThrough, Readable } from 'node:stream';
import { pipeline } from 'node:stream/promises';
import { run } from 'node:test';
import { junit, tap } from 'node:test/reporters';
import { fileURLToPath } from 'node:url';

const here = fileURLToPath(new URL('.', import.meta.url));
const files = (await readdir(here))
  .filter((name) => name.endsWith('.test.mjs'))
  .sort()
  .map((name) => join(here, name));

const events = run({ files, concurrency: 1, timeout: 180_000 });

let passed = 0;
let failed = 0;
let skipped = 0;
// A file that dies before its tests report counts as one failure.
const failedFiles = new Set();
const filesWithFailedTests = new Set();
events.on('test:pass', ({ details, nesting, skip, todo }) => {
  if (details.type === 'suite' || nesting === 0) return;
  if (skip || todo) skipped += 1;
  else passed += 1;
});
events.on('test:fail', ({ details, nesting, file, name }) => {
  if (nesting === 0) failedFiles.add(file ?? name);
  if (details.type === 'suite' || nesting === 0) return;
  failed += 1;
  filesWithFailedTests.add(file);
});

const outputs = [pipeline(events.pipe(new PassThrough({ objectMode: true })), tap, process.stdout, { end: false })];
if (process.env.STOWBOX_JUNIT) {
  outputs.push(pipeline(Readable.from(junit(events.pipe(new PassThrough({ objectMode: true })))), createWriteStream(process.env.STOWBOX_JUNIT)));
}
await Promise.all(outputs);

for (const file of failedFiles) if (!filesWithFailedTests.has(file)) failed += 1;
console.log(`\n${passed} passed, ${failed} failed${skipped ? `, ${skipped} skipped` : ''}`);
process.exitCode = failed > 0 || passed === 0 ? 1 : 0;

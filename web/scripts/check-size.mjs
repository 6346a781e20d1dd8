// Fails the build when the client's program outgrows what a phone should
// load over the board's own Wi-Fi: 40 KB of minified JavaScript before
// compression, counting every script the build wrote.
import { readdir, stat } from 'node:fs/promises';
import { fileURLToPath } from 'node:url';

const limit = 40 * 1000;
const dist = fileURLToPath(new URL('../dist/', import.meta.url));

let total = 0;
for (const entry of await readdir(dist, { recursive: true })) {
  if (entry.endsWith('.js')) total += (await stat(dist + entry)).size;
}
if (total === 0) {
  console.error(`No program found in ${dist}`);
  process.exit(1);
}
if (total > limit) {
  console.error(`The client's program is ${total} bytes, more than the limit of ${limit} bytes`);
  process.exit(1);
}
console.log(`The client's program is ${total} bytes (limit ${limit} bytes)`);

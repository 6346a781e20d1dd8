import { mkdirSync, truncateSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

// Lays a drive's files out in `directory`: "Name/" is a folder, "Name:1234"
// a file of that many bytes (sparse, so large sizes cost nothing).
export function fill(directory, entries) {
  for (const entry of entries) {
    if (entry.endsWith('/')) {
      mkdirSync(join(directory, entry), { recursive: true });
      continue;
    }
    const [name, size] = entry.split(':');
    writeFileSync(join(directory, name), '');
    truncateSync(join(directory, name), Number(size));
  }
}

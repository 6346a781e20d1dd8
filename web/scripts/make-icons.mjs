// Renders the site icons in public/ from icons/icon.svg. Run it after
// changing the drawing (npm run icons) and commit what it writes, so that a
// normal build needs no image tool.
import { readFile, writeFile } from 'node:fs/promises';
import { fileURLToPath } from 'node:url';
import { Resvg } from '@resvg/resvg-js';
import pngToIco from 'png-to-ico';

const web = fileURLToPath(new URL('..', import.meta.url));
const svg = await readFile(`${web}icons/icon.svg`);

function render(size) {
  return new Resvg(svg, { fitTo: { mode: 'width', value: size } }).render().asPng();
}

const pngs = {
  'favicon-16x16.png': 16,
  'favicon-32x32.png': 32,
  'apple-touch-icon.png': 180,
  'android-chrome-192x192.png': 192,
  'android-chrome-512x512.png': 512,
};
for (const [name, size] of Object.entries(pngs)) {
  await writeFile(`${web}public/${name}`, render(size));
}

// The icon file carries 16, 32 and 48 pixel images, each 32 bits per pixel.
await writeFile(`${web}public/favicon.ico`, await pngToIco([16, 32, 48].map(render)));
console.log(`icons written to ${web}public`);

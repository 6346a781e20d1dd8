// The public route as a browser or crawler meets it from outside the
// process: the client's own files with their types, the page for anything
// else.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { request } from 'node:http';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { startBoard, top } from './lib/board.mjs';

const dist = join(top, 'web', 'dist');
const page = readFileSync(join(dist, 'index.html'));
const program = readdirSync(join(dist, 'assets')).find((name) => name.endsWith('.js'));

// A raw GET, so that the path reaches the server exactly as written.
function get(board, path, method = 'GET') {
  return new Promise((resolve, reject) => {
    const sent = request({ host: '127.0.0.1', port: board.port, path, method, agent: false }, (response) => {
      const chunks = [];
      response.on('data', (chunk) => chunks.push(chunk));
      response.on('end', () => resolve({ status: response.statusCode, headers: response.headers, body: Buffer.concat(chunks) }));
    });
    sent.on('error', reject);
    sent.end();
  });
}

describe('public route', () => {
  let board;
  before(async () => (board = await startBoard()));
  after(async () => board?.close());

  it('answers each embedded file with its bytes and the type of its extension', async () => {
    const types = {
      html: 'text/html',
      css: 'text/css',
      js: 'application/javascript',
      json: 'application/json',
      txt: 'text/plain',
      png: 'image/png',
      ico: 'image/x-icon',
      svg: 'image/svg+xml',
      woff: 'application/font-woff',
      woff2: 'font/woff2',
    };
    const names = readdirSync(dist, { recursive: true, withFileTypes: true })
      .filter((entry) => entry.isFile())
      .map((entry) => join(entry.parentPath ?? entry.path, entry.name).slice(dist.length + 1));
    assert.ok(names.length >= 31, `only ${names.length} files in web/dist`);
    for (const name of names) {
      const answer = await get(board, `/${name}`);
      assert.equal(answer.status, 200, name);
      assert.equal(answer.headers['content-type'], types[name.split('.').pop()], name);
      assert.ok(answer.body.equals(readFileSync(join(dist, name))), name);
    }
  });

  it('answers the page for "/" and for paths that name no file', async () => {
    for (const path of ['/', '/drives', '/assets/', '/assets', '/apix', '/FAVICON.ICO', '/index.html/', '/./index.html']) {
      const answer = await get(board, path);
      assert.equal(answer.status, 200, path);
      assert.equal(answer.headers['content-type'], 'text/html; charset=utf-8', path);
      assert.ok(answer.body.equals(page), path);
    }
  });

  it('takes a percent-encoded backslash as a slash', async () => {
    const answer = await get(board, `/assets%5C${program}`);
    assert.equal(answer.headers['content-type'], 'application/javascript');
    assert.ok(answer.body.equals(readFileSync(join(dist, 'assets', program))));
  });

  it('ignores the query string', async () => {
    const answer = await get(board, '/favicon.ico?v=3&x=/index.html');
    assert.equal(answer.headers['content-type'], 'image/x-icon');
    assert.ok(answer.body.equals(readFileSync(join(dist, 'favicon.ico'))));
  });

  it('sends no caching or range headers', async () => {
    const answer = await get(board, '/robots.txt');
    for (const header of ['cache-control', 'etag', 'last-modified', 'accept-ranges', 'content-encoding']) {
      assert.equal(answer.headers[header], undefined, header);
    }
  });

  it('answers other methods outside the API with an empty 404', async () => {
    for (const method of ['POST', 'HEAD', 'DELETE']) {
      const answer = await get(board, '/index.html', method);
      assert.equal(answer.status, 404, method);
      assert.equal(answer.body.length, 0, method);
    }
  });
});

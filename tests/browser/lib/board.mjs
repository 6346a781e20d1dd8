// A board for one test: the real stowbox executable in a fresh working
// directory, on a free loopback port, with fake system tools first on PATH.
import { spawn } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, realpathSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { fill } from './drive-files.mjs';

export const top = fileURLToPath(new URL('../../../', import.meta.url));
const fakeTool = fileURLToPath(new URL('./fake-tool.mjs', import.meta.url));

export const username = 'quilb';
export const password = 'correct horse battery';

function binary() {
  if (process.env.STOWBOX_BIN) return process.env.STOWBOX_BIN;
  const built = ['build/debug/stowbox', 'build/release/stowbox'].map((path) => join(top, path));
  return built.find((path) => existsSync(path)) ?? built[0];
}

async function freePort() {
  const server = createServer();
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

function partition(name, label, mountpoint, [size, used] = [null, null]) {
  return { uuid: `uuid-${name}`, name, label, path: `/dev/${name}`, mountpoint, fssize: size, fsused: used, mode: 'brw-rw----' };
}

// What the drives hold once mounted. The shared drive has folders to walk
// through and a file whose size must be shown unconverted.
const musicFiles = ['Music/', 'Music/Albums/', 'Music/Albums/Blue/', 'Music/Albums/track01.flac:31337', 'Documents/', 'big.bin:1048576', 'notes.txt:12'];

export class Board {
  constructor() {
    this.root = mkdtempSync(join(tmpdir(), 'stowbox-e2e-'));
    this.work = join(this.root, 'work');
    this.tools = join(this.root, 'bin');
    mkdirSync(this.work);
    mkdirSync(this.tools);
    this.mountRoot = join(realpathSync(this.work), 'mount');
    this.stateFile = join(this.tools, 'state.json');
    this.server = null;
    this.stderr = '';

    for (const tool of ['lsblk', 'mount', 'umount', 'chmod', 'nmcli']) {
      const shim = join(this.tools, tool);
      writeFileSync(shim, `#!/bin/sh\nexec '${process.execPath}' '${fakeTool}' '${this.stateFile}' ${tool} "$@"\n`);
      chmodSync(shim, 0o755);
    }

    // Received from the block-device tool in the reverse of display order:
    // not mounted, mounted elsewhere, shared; plus the board's own devices,
    // which the service leaves out.
    mkdirSync(join(this.mountRoot, 'MUSIC'), { recursive: true });
    this.state = {
      mountRoot: this.mountRoot,
      blockdevices: [
        { name: 'loop0', children: null },
        {
          name: 'mmcblk0',
          children: [
            partition('mmcblk0p1', 'bootfs', '/boot/firmware', ['510M', '60M']),
            partition('mmcblk0p2', 'rootfs', '/', ['28G', '4G']),
          ],
        },
        { name: 'sdc', children: [partition('sdc1', 'SPARE', null)] },
        { name: 'sdb', children: [partition('sdb1', 'PHOTOS', '/media/pi/PHOTOS', ['29.8G', '12.1G'])] },
        { name: 'sda', children: [partition('sda1', 'MUSIC', join(this.mountRoot, 'MUSIC'), ['58.6G', '3.4G'])] },
      ],
      usage: { '/dev/sda1': ['58.6G', '3.4G'], '/dev/sdb1': ['29.8G', '12.1G'], '/dev/sdc1': ['7.5G', '16K'] },
      contents: { '/dev/sda1': musicFiles, '/dev/sdb1': ['DCIM/', 'DCIM/IMG_0001.JPG:2400000'], '/dev/sdc1': ['spare.txt:5'] },
      failures: {},
    };
    this.save();
    fill(join(this.mountRoot, 'MUSIC'), musicFiles);
  }

  save() {
    writeFileSync(this.stateFile, JSON.stringify(this.state, null, 2));
  }

  // Makes `tool` ("mount" or "umount") fail for `device` the way the real
  // tool does: this status and this error text.
  refuse(tool, device, status, stderr) {
    this.state = JSON.parse(readFileSync(this.stateFile, 'utf8'));
    this.state.failures[tool] = { ...this.state.failures[tool], [device]: { status, stderr } };
    this.save();
  }

  // Makes every run of `tool` take `milliseconds` longer.
  slowDown(tool, milliseconds) {
    this.state = JSON.parse(readFileSync(this.stateFile, 'utf8'));
    this.state.delays = { ...this.state.delays, [tool]: milliseconds };
    this.save();
  }

  // Every tool run so far, as [tool, ...arguments].
  calls(tool) {
    const path = join(this.tools, 'calls.jsonl');
    if (!existsSync(path)) return [];
    const all = readFileSync(path, 'utf8').trim().split('\n').filter(Boolean).map((line) => JSON.parse(line));
    return tool === undefined ? all : all.filter(([name]) => name === tool);
  }

  get url() {
    return `http://127.0.0.1:${this.port}/`;
  }

  async start() {
    this.port ??= await freePort();
    const env = {
      ...process.env,
      PATH: `${this.tools}:${process.env.PATH}`,
      STOWBOX_PORT: String(this.port),
      STOWBOX_USERNAME: username,
      STOWBOX_PASSWORD: password,
      STOWBOX_HOTSPOT_PASSWORD: 'board-hotspot-passphrase',
    };
    const server = spawn(binary(), [], { cwd: this.work, env, stdio: ['ignore', 'ignore', 'pipe'] });
    this.server = server;
    server.stderr.on('data', (chunk) => (this.stderr += chunk));
    const exited = new Promise((resolve) => server.once('exit', resolve));
    this.exited = exited;
    const deadline = Date.now() + 20_000;
    while (Date.now() < deadline) {
      if (server.exitCode !== null || server.signalCode !== null) break;
      try {
        await fetch(`${this.url}robots.txt`);
        return this;
      } catch {
        await new Promise((resolve) => setTimeout(resolve, 100));
      }
    }
    server.kill('SIGKILL');
    await exited;
    throw new Error(`stowbox did not start on port ${this.port}:\n${this.stderr}`);
  }

  // Stops at once, as SIGINT asks; forgets every token.
  async stop() {
    const server = this.server;
    if (server === null) return;
    this.server = null;
    if (server.exitCode === null && server.signalCode === null) {
      server.kill('SIGINT');
      const timer = setTimeout(() => server.kill('SIGKILL'), 10_000);
      await this.exited;
      clearTimeout(timer);
    }
  }

  async restart() {
    await this.stop();
    await this.start();
  }

  async close() {
    await this.stop();
    rmSync(this.root, { recursive: true, force: true });
  }
}

export async function startBoard() {
  return new Board().start();
}

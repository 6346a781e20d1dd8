// One fake system tool. The board's shims run it as
//   node fake-tool.mjs STATE_FILE TOOL ARGS...
// It records the call, then answers from the state file the way the real
// tool would for the few command lines the service uses.
import { appendFileSync, readdirSync, readFileSync, realpathSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fill } from './drive-files.mjs';

const [stateFile, tool, ...args] = process.argv.slice(2);
const state = JSON.parse(readFileSync(stateFile, 'utf8'));
appendFileSync(join(dirname(stateFile), 'calls.jsonl'), `${JSON.stringify([tool, ...args])}\n`);

function finish(status, stdout = '', stderr = '') {
  process.stdout.write(stdout);
  process.stderr.write(stderr);
  process.exitCode = status;
}

function partition(device) {
  for (const disk of state.blockdevices) {
    for (const child of disk.children ?? []) {
      if (child.path === device) return child;
    }
  }
  return undefined;
}

function save() {
  writeFileSync(stateFile, JSON.stringify(state, null, 2));
}

const delay = state.delays?.[tool];
if (delay) await new Promise((resolve) => setTimeout(resolve, delay));

const refusal = state.failures?.[tool]?.[tool === 'umount' ? args[0] : args[2]];

switch (tool) {
  case 'lsblk':
    finish(0, JSON.stringify({ blockdevices: state.blockdevices }));
    break;
  case 'nmcli':
    finish(0, "Device 'wlan0' successfully activated with 'e2e'.\n");
    break;
  case 'chmod':
    finish(0);
    break;
  case 'mount': {
    const [, , device, directory] = args;
    const drive = partition(device);
    if (refusal) finish(refusal.status, '', refusal.stderr);
    else if (!drive) finish(32, '', `mount: ${directory}: special device ${device} does not exist.\n`);
    else if (drive.mountpoint) finish(32, '', `mount: ${directory}: ${device} already mounted.\n`);
    else {
      drive.mountpoint = realpathSync(directory);
      [drive.fssize, drive.fsused] = state.usage[device] ?? ['1G', '0B'];
      fill(drive.mountpoint, state.contents[device] ?? []);
      save();
      finish(0);
    }
    break;
  }
  case 'umount': {
    const [device] = args;
    const drive = partition(device);
    if (refusal) finish(refusal.status, '', refusal.stderr);
    else if (!drive?.mountpoint) finish(32, '', `umount: ${device}: not mounted.\n`);
    else {
      // Detaching leaves the mount directory as empty as before the mount.
      if (drive.mountpoint.startsWith(state.mountRoot)) {
        for (const name of readdirSync(drive.mountpoint)) rmSync(join(drive.mountpoint, name), { recursive: true });
      }
      drive.mountpoint = null;
      drive.fssize = null;
      drive.fsused = null;
      save();
      finish(0);
    }
    break;
  }
  default:
    finish(127, '', `${tool}: not faked\n`);
}

import { describe, expect, it } from 'vitest';
import type { Drive } from './api';
import { driveState, sortDrives } from './drives';

const root = '/srv/stowbox/mount';

function drive(name: string, mount: string | null): Drive {
  return { uuid: `uuid-${name}`, name, label: name.toUpperCase(), path: `/dev/${name}`, mount, size: '1G', used: '1M', mode: 'brw-rw----' };
}

describe('driveState', () => {
  it.each([
    { mount: null, state: 'unmounted' },
    { mount: `${root}/USB`, state: 'shared' },
    { mount: root, state: 'shared' },
    // A plain text prefix: a sibling whose name starts like the root counts.
    { mount: `${root}2/USB`, state: 'shared' },
    { mount: '/media/usb', state: 'elsewhere' },
    { mount: '/srv/stowbox', state: 'elsewhere' },
  ])('$mount is $state', ({ mount, state }) => {
    expect(driveState(drive('sda1', mount), root)).toBe(state);
  });
});

describe('sortDrives', () => {
  const names = (drives: Drive[]) => drives.map((d) => d.name);

  it('puts shared, then elsewhere, then unmounted drives first when received in reverse', () => {
    const received = [drive('sdc1', null), drive('sdb1', '/media/usb'), drive('sda1', `${root}/A`)];
    expect(names(sortDrives(received, root))).toEqual(['sda1', 'sdb1', 'sdc1']);
  });

  it('keeps the received order among drives of one state', () => {
    const received = [
      drive('u1', null),
      drive('s1', `${root}/B`),
      drive('e1', '/media/one'),
      drive('u2', null),
      drive('s2', `${root}/A`),
      drive('e2', '/home'),
      drive('u3', null),
    ];
    expect(names(sortDrives(received, root))).toEqual(['s1', 's2', 'e1', 'e2', 'u1', 'u2', 'u3']);
  });

  it('leaves the received list untouched', () => {
    const received = [drive('u1', null), drive('s1', `${root}/A`)];
    sortDrives(received, root);
    expect(names(received)).toEqual(['u1', 's1']);
  });
});

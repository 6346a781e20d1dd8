import type { Drive } from './api';

export type DriveState = 'shared' | 'elsewhere' | 'unmounted';

// Shared means mounted by this service, that is anywhere below its mount
// root; the test is a plain text prefix, as the service reports both texts.
export function driveState(drive: Drive, mountRoot: string): DriveState {
  if (drive.mount === null) return 'unmounted';
  return drive.mount.startsWith(mountRoot) ? 'shared' : 'elsewhere';
}

const rank: Record<DriveState, number> = { shared: 0, elsewhere: 1, unmounted: 2 };

// Shared drives first, then drives mounted elsewhere, then the rest. The sort
// is stable, so drives of one state keep the order the service sent them in.
export function sortDrives(drives: readonly Drive[], mountRoot: string): Drive[] {
  return [...drives].sort((a, b) => rank[driveState(a, mountRoot)] - rank[driveState(b, mountRoot)]);
}

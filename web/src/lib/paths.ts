// The file browser's path: folder names joined by "/", empty at the top of
// the drive.

export function enter(path: string, folder: string): string {
  return path === '' ? folder : `${path}/${folder}`;
}

export function back(path: string): string {
  const last = path.lastIndexOf('/');
  return last === -1 ? '' : path.slice(0, last);
}

export const home = '';

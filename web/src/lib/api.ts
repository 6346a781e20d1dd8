// The shapes of the API answers the client reads.

export interface Drive {
  uuid: string;
  name: string;
  label: string;
  path: string;
  mount: string | null;
  size: string | null;
  used: string | null;
  mode: string;
}

export interface DrivesResponse {
  drives: Drive[];
  mount_root: string;
}

export interface DriveFolder {
  name: string;
  permissions: number;
}

export interface DriveFile {
  name: string;
  size: number;
  permissions: number;
}

export interface DriveList {
  folders: DriveFolder[];
  files: DriveFile[];
}

export interface TokenDataResponse {
  token: string;
  expiry_time: number;
}

export interface CheckResponse {
  valid: boolean;
  expiry_time: number | null;
}

// The body of the mount and unmount requests: the drive's directory is named
// after its label.
export function mountRequest(drive: Drive): { path: string; name: string } {
  return { path: drive.path, name: drive.label };
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null;
}

export function isTokenData(value: unknown): value is TokenDataResponse {
  return isObject(value) && typeof value.token === 'string';
}

export function isDrivesResponse(value: unknown): value is DrivesResponse {
  return isObject(value) && Array.isArray(value.drives) && typeof value.mount_root === 'string';
}

export function isDriveList(value: unknown): value is DriveList {
  return isObject(value) && Array.isArray(value.folders) && Array.isArray(value.files);
}

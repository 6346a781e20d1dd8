// The one way the client talks to the service's JSON API.

export type Method = 'GET' | 'POST' | 'DELETE';

// How a failed request is described to the screens: the HTTP status, or -1
// when no answer arrived, and a message text.
export interface Failure {
  status: number;
  message: string;
}

export type Result<T> = { ok: true; value: T } | { ok: false; failure: Failure };

export type Send = <T>(method: Method, path: string, body?: unknown, token?: string) => Promise<Result<T>>;

function failed<T>(status: number, message: string): Result<T> {
  return { ok: false, failure: { status, message } };
}

// Sends `method` to /api/`path` on the page's own origin. Never throws: every
// way a request can go wrong ends in a failure pair.
export const request: Send = async <T>(method: Method, path: string, body?: unknown, token?: string) => {
  const headers: Record<string, string> = {};
  const init: RequestInit = { method, headers };
  if (token !== undefined) headers['X-Token'] = token;
  if (method !== 'GET' && body !== undefined) {
    headers['Content-Type'] = 'application/json';
    init.body = JSON.stringify(body);
  }

  let response: Response;
  try {
    response = await fetch(`/api/${path}`, init);
  } catch {
    return failed<T>(-1, 'Failed to connect');
  }

  if (response.status >= 200 && response.status <= 299) {
    try {
      return { ok: true, value: (await response.json()) as T };
    } catch {
      return failed<T>(response.status, 'Invalid JSON response');
    }
  }
  try {
    return failed<T>(response.status, await response.text());
  } catch {
    return failed<T>(response.status, 'Unknown error');
  }
};

// A 2xx answer that is JSON but not of the expected shape is as unusable as
// one that is not JSON at all.
export function ofShape<T>(result: Result<unknown>, isShape: (value: unknown) => value is T): Result<T> {
  if (!result.ok || isShape(result.value)) return result as Result<T>;
  return failed<T>(200, 'Invalid JSON response');
}

export function describe(failure: Failure): string {
  return `${failure.status} ${failure.message}`;
}

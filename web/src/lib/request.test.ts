import { afterEach, describe, expect, it, vi } from 'vitest';
import { request } from './request';

function stubFetch(answer: () => Promise<Response>) {
  const fetch = vi.fn<(input: string, init: RequestInit) => Promise<Response>>(answer);
  vi.stubGlobal('fetch', fetch);
  return fetch;
}

// A body stream that breaks as soon as it is read.
function unreadable(status: number): Response {
  const body = new ReadableStream({
    start(controller) {
      controller.error(new Error('connection reset'));
    },
  });
  return new Response(body, { status });
}

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('request answers', () => {
  it.each([
    { what: '2xx JSON', response: () => new Response('{"valid":true}', { status: 200 }), value: { valid: true } },
    { what: 'the JSON null', response: () => new Response('null', { status: 200 }), value: null },
    { what: 'the last 2xx status', response: () => new Response('[1]', { status: 299 }), value: [1] },
  ])('yields the decoded body of $what', async ({ response, value }) => {
    stubFetch(async () => response());
    expect(await request('GET', 'auth')).toEqual({ ok: true, value });
  });

  it.each([
    { what: '2xx that is not JSON', response: () => new Response('<html>', { status: 200 }), status: 200, message: 'Invalid JSON response' },
    { what: 'an empty 2xx', response: () => new Response('', { status: 201 }), status: 201, message: 'Invalid JSON response' },
    { what: 'a 401', response: () => new Response('invalid credentials', { status: 401 }), status: 401, message: 'invalid credentials' },
    { what: 'a 500', response: () => new Response('internal server error', { status: 500 }), status: 500, message: 'internal server error' },
    { what: 'a 3xx, which is not a success', response: () => new Response('{}', { status: 300 }), status: 300, message: '{}' },
    { what: 'a non-2xx with an empty body', response: () => new Response('', { status: 404 }), status: 404, message: '' },
    { what: 'a non-2xx whose body cannot be read', response: () => unreadable(502), status: 502, message: 'Unknown error' },
  ])('fails on $what', async ({ response, status, message }) => {
    stubFetch(async () => response());
    expect(await request('POST', 'auth', { username: 'u', password: 'p' })).toEqual({
      ok: false,
      failure: { status, message },
    });
  });

  it('fails with -1 when no answer arrives', async () => {
    stubFetch(() => Promise.reject(new TypeError('Failed to fetch')));
    expect(await request('DELETE', 'auth', undefined, 'token')).toEqual({
      ok: false,
      failure: { status: -1, message: 'Failed to connect' },
    });
  });
});

describe('request headers and bodies', () => {
  async function sent(...args: Parameters<typeof request>) {
    const fetch = stubFetch(async () => new Response('null', { status: 200 }));
    await request(...args);
    expect(fetch).toHaveBeenCalledTimes(1);
    const [url, init] = fetch.mock.calls[0];
    return { url, method: init.method, headers: init.headers as Record<string, string>, body: init.body };
  }

  it('sends to /api/ and the path on the page origin', async () => {
    expect((await sent('GET', 'drives', undefined, 't')).url).toBe('/api/drives');
  });

  it('carries the token in X-Token only when one is given', async () => {
    expect((await sent('GET', 'drives', undefined, 'abc')).headers).toEqual({ 'X-Token': 'abc' });
    expect((await sent('POST', 'auth', { username: 'u', password: 'p' })).headers).not.toHaveProperty('X-Token');
  });

  it('sends a body as JSON with its content type', async () => {
    const request = await sent('POST', 'drives', { path: '/dev/sda1', name: 'USB' }, 't');
    expect(request.method).toBe('POST');
    expect(request.headers['Content-Type']).toBe('application/json');
    expect(JSON.parse(request.body as string)).toEqual({ path: '/dev/sda1', name: 'USB' });
  });

  it('never sends a body with GET', async () => {
    const request = await sent('GET', 'auth', { ignored: true }, 't');
    expect(request.body).toBeUndefined();
    expect(request.headers).not.toHaveProperty('Content-Type');
  });

  it('declares no content type without a body', async () => {
    const request = await sent('DELETE', 'auth', undefined, 't');
    expect(request.method).toBe('DELETE');
    expect(request.body).toBeUndefined();
    expect(request.headers).not.toHaveProperty('Content-Type');
  });
});

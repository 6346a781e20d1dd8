import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Result, Send } from './request';
import { localTokenStorage } from './storage';
import { TokenHolder } from './token';

// A stand-in for the request function that answers every call with `answer`
// and records what was sent.
function fakeSend(answer: Result<unknown>) {
  return vi.fn(async () => answer) as unknown as Send & ReturnType<typeof vi.fn>;
}

const stored = () => window.localStorage.getItem('stowbox_token');

beforeEach(() => window.localStorage.clear());
afterEach(() => window.localStorage.clear());

describe('taking and dropping the token', () => {
  it('mirrors the token into storage and tells listeners', () => {
    const holder = new TokenHolder(localTokenStorage, fakeSend({ ok: true, value: null }));
    const seen: (string | null)[] = [];
    holder.subscribe(() => seen.push(holder.current));

    holder.take('abc');
    expect(stored()).toBe('abc');
    holder.take(null);
    expect(stored()).toBeNull();
    expect(seen).toEqual(['abc', null]);
  });

  it('stops telling a listener that unsubscribed', () => {
    const holder = new TokenHolder(localTokenStorage, fakeSend({ ok: true, value: null }));
    const listener = vi.fn();
    holder.subscribe(listener)();
    holder.take('abc');
    expect(listener).not.toHaveBeenCalled();
  });

  it('keeps working when the browser refuses storage', () => {
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('denied', 'SecurityError');
    });
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new DOMException('denied', 'SecurityError');
    });
    const holder = new TokenHolder(localTokenStorage, fakeSend({ ok: true, value: null }));
    holder.take('abc');
    expect(holder.current).toBe('abc');
    expect(localTokenStorage.read()).toBeNull();
  });
});

describe('requests through the holder', () => {
  it('sends the current token', async () => {
    const send = fakeSend({ ok: true, value: { drives: [], mount_root: '/m' } });
    const holder = new TokenHolder(localTokenStorage, send);
    holder.take('abc');
    await holder.request('POST', 'files', { path: '', drive_path: '/m/USB' });
    expect(send).toHaveBeenCalledWith('POST', 'files', { path: '', drive_path: '/m/USB' }, 'abc');
  });

  it.each([
    { status: 401, message: 'invalid token', kept: null },
    { status: 400, message: 'missing token', kept: 'abc' },
    { status: 500, message: 'Target device is busy cannot unmount', kept: 'abc' },
    { status: -1, message: 'Failed to connect', kept: 'abc' },
  ])('after a $status failure holds $kept and passes the failure on', async ({ status, message, kept }) => {
    const failure: Result<unknown> = { ok: false, failure: { status, message } };
    const holder = new TokenHolder(localTokenStorage, fakeSend(failure));
    holder.take('abc');
    expect(await holder.request('GET', 'drives')).toEqual(failure);
    expect(holder.current).toBe(kept);
    expect(stored()).toBe(kept);
  });
});

describe('start-up check', () => {
  it('sends nothing when no token is stored', async () => {
    const send = fakeSend({ ok: true, value: { valid: true, expiry_time: 1 } });
    const holder = new TokenHolder(localTokenStorage, send);
    await holder.restore();
    expect(send).not.toHaveBeenCalled();
    expect(holder.current).toBeNull();
  });

  it.each([
    { answer: { ok: true, value: { valid: true, expiry_time: 1 } }, kept: 'old' },
    { answer: { ok: true, value: { valid: false, expiry_time: null } }, kept: null },
    { answer: { ok: true, value: null }, kept: null },
    { answer: { ok: false, failure: { status: 500, message: 'internal server error' } }, kept: null },
    { answer: { ok: false, failure: { status: -1, message: 'Failed to connect' } }, kept: null },
  ] as { answer: Result<unknown>; kept: string | null }[])('checks the stored token and keeps $kept', async ({ answer, kept }) => {
    window.localStorage.setItem('stowbox_token', 'old');
    const send = fakeSend(answer);
    const holder = new TokenHolder(localTokenStorage, send);
    await holder.restore();
    expect(send).toHaveBeenCalledWith('GET', 'auth', undefined, 'old');
    expect(holder.current).toBe(kept);
    expect(stored()).toBe(kept);
  });
});

describe('logout', () => {
  it.each([
    { answer: { ok: true, value: null } as Result<unknown>, logged: [] },
    { answer: { ok: false, failure: { status: -1, message: 'Failed to connect' } } as Result<unknown>, logged: [['-1 Failed to connect']] },
  ])('drops the token whatever the answer', async ({ answer, logged }) => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const send = fakeSend(answer);
    const holder = new TokenHolder(localTokenStorage, send);
    holder.take('abc');
    await holder.logout();
    expect(send).toHaveBeenCalledWith('DELETE', 'auth', undefined, 'abc');
    expect(holder.current).toBeNull();
    expect(stored()).toBeNull();
    expect(error.mock.calls).toEqual(logged);
  });
});

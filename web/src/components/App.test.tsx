import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Drive } from '../lib/api';
import type { Result, Send } from '../lib/request';
import { localTokenStorage } from '../lib/storage';
import { TokenHolder } from '../lib/token';
import { App } from './App';

const root = '/srv/mount';
const usb: Drive = { uuid: 'u', name: 'sda1', label: 'USB', path: '/dev/sda1', mount: `${root}/USB`, size: '1G', used: '1M', mode: 'b' };

function app(answers: Record<string, (body: unknown) => Result<unknown>>) {
  const calls: string[] = [];
  const send = vi.fn(async (method: string, path: string, body?: unknown) => {
    calls.push(`${method} ${path}`);
    return answers[`${method} ${path}`](body);
  }) as unknown as Send;
  const holder = new TokenHolder(localTokenStorage, send);
  render(<App holder={holder} />);
  return { holder, calls };
}

beforeEach(() => {
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  window.localStorage.clear();
});

describe('screens follow the token', () => {
  it('shows the login screen and sends nothing without a stored token', () => {
    const { calls } = app({});
    expect(screen.getByRole('button', { name: 'Login' })).toBeTruthy();
    expect(calls).toEqual([]);
  });

  it('opens the home screen for a stored token the service accepts', async () => {
    window.localStorage.setItem('stowbox_token', 'kept');
    const { calls } = app({
      'GET auth': () => ({ ok: true, value: { valid: true, expiry_time: 1 } }),
      'GET drives': () => ({ ok: true, value: { mount_root: root, drives: [] } }),
    });
    expect(await screen.findByRole('heading', { name: 'Stow-Box' })).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Logout' })).toBeTruthy();
    await waitFor(() => expect(calls).toEqual(['GET auth', 'GET drives']));
  });

  it('returns to the login screen when a home-screen request meets a 401', async () => {
    window.localStorage.setItem('stowbox_token', 'kept');
    let refused = false;
    app({
      'GET auth': () => ({ ok: true, value: { valid: true, expiry_time: 1 } }),
      'GET drives': () =>
        refused ? { ok: false, failure: { status: 401, message: 'invalid token' } } : { ok: true, value: { mount_root: root, drives: [] } },
    });
    refused = true;
    fireEvent.click(await screen.findByRole('button', { name: 'Refresh' }));
    expect(await screen.findByRole('button', { name: 'Login' })).toBeTruthy();
    expect(window.localStorage.getItem('stowbox_token')).toBeNull();
  });

  it('keeps the selected drive across a logout and a new login', async () => {
    window.localStorage.setItem('stowbox_token', 'kept');
    const listed: unknown[] = [];
    app({
      'GET auth': () => ({ ok: true, value: { valid: true, expiry_time: 1 } }),
      'GET drives': () => ({ ok: true, value: { mount_root: root, drives: [usb] } }),
      'POST files': (body) => (listed.push(body), { ok: true, value: { folders: [], files: [] } }),
      'DELETE auth': () => ({ ok: true, value: null }),
      'POST auth': () => ({ ok: true, value: { token: 'new', expiry_time: 1 } }),
    });
    fireEvent.click(await screen.findByRole('button', { name: 'View' }));
    await waitFor(() => expect(listed).toHaveLength(1));

    fireEvent.click(screen.getByRole('button', { name: 'Logout' }));
    fireEvent.input(await screen.findByLabelText('Username'), { target: { value: 'quilb' } });
    fireEvent.input(screen.getByLabelText('Password'), { target: { value: 'secret' } });
    fireEvent.click(screen.getByRole('button', { name: 'Login' }));

    await waitFor(() => expect(listed).toHaveLength(2));
    expect(listed[1]).toEqual({ path: '', drive_path: `${root}/USB` });
    expect(window.localStorage.getItem('stowbox_token')).toBe('new');
  });
});

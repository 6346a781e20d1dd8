import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Drive, DriveList } from '../lib/api';
import type { Result, Send } from '../lib/request';
import { localTokenStorage } from '../lib/storage';
import { TokenHolder } from '../lib/token';
import { FileBrowser } from './FileBrowser';

const usb: Drive = {
  uuid: 'u',
  name: 'sda1',
  label: 'USB',
  path: '/dev/sda1',
  mount: '/srv/mount/USB',
  size: '1G',
  used: '1M',
  mode: 'brw-rw----',
};

// Folders named after the path they were listed at, so each answer shows
// where the browser is.
const tree: Record<string, DriveList> = {
  '': { folders: [{ name: 'Music', permissions: 16877 }], files: [{ name: 'big.bin', size: 1048576, permissions: 33188 }] },
  Music: { folders: [{ name: 'Albums', permissions: 16877 }], files: [] },
  'Music/Albums': { folders: [], files: [{ name: 'track.flac', size: 0, permissions: 33188 }] },
};

function browse(answer: (body: { path: string; drive_path: string }) => Result<unknown>) {
  const bodies: unknown[] = [];
  const send = vi.fn(async (_method: string, _path: string, body: { path: string; drive_path: string }) => {
    bodies.push(body);
    return answer(body);
  }) as unknown as Send;
  const holder = new TokenHolder(localTokenStorage, send);
  holder.take('token');
  render(<FileBrowser holder={holder} drive={usb} />);
  return bodies;
}

const pathField = () => screen.getByLabelText('Current path') as HTMLInputElement;
const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;

afterEach(() => {
  cleanup();
  window.localStorage.clear();
});

describe('file browser', () => {
  it('asks for nothing and explains itself without a drive', () => {
    const send = vi.fn() as unknown as Send;
    render(<FileBrowser holder={new TokenHolder(localTokenStorage, send)} drive={null} />);
    expect(screen.getByRole('heading').textContent).toBe('SELECT DRIVE');
    expect(screen.getByText('Click view on a drive to browse its file system')).toBeTruthy();
    expect(send).not.toHaveBeenCalled();
  });

  it('lists folders before files, with sizes in bytes', async () => {
    browse(({ path }) => ({ ok: true, value: tree[path] }));
    await screen.findByText('big.bin');
    const entries = screen.getAllByRole('listitem').map((item) => item.textContent);
    expect(entries).toEqual(['Music', 'big.bin1048576 bytes']);
  });

  it('goes into folders by double click and Enter, back and home', async () => {
    const bodies = browse(({ path }) => ({ ok: true, value: tree[path] }));
    await screen.findByText('Music');
    expect([button('Home').disabled, button('Back').disabled]).toEqual([true, true]);

    fireEvent.dblClick(screen.getByRole('button', { name: 'Music' }));
    await screen.findByText('Albums');
    expect(pathField().value).toBe('Music');

    fireEvent.keyDown(screen.getByRole('button', { name: 'Albums' }), { key: 'Enter' });
    await screen.findByText('track.flac');
    expect(pathField().value).toBe('Music/Albums');
    expect([button('Home').disabled, button('Back').disabled]).toEqual([false, false]);

    fireEvent.click(button('Back'));
    await screen.findByText('Albums');
    expect(pathField().value).toBe('Music');

    fireEvent.click(button('Home'));
    await screen.findByText('big.bin');
    expect(pathField().value).toBe('');
    expect(bodies.map((body) => (body as { path: string }).path)).toEqual(['', 'Music', 'Music/Albums', 'Music', '']);
    expect(bodies.every((body) => (body as { drive_path: string }).drive_path === usb.mount)).toBe(true);
  });

  it('does not open a folder on a single click or another key', async () => {
    browse(({ path }) => ({ ok: true, value: tree[path] }));
    const music = await screen.findByRole('button', { name: 'Music' });
    fireEvent.click(music);
    fireEvent.keyDown(music, { key: ' ' });
    expect(pathField().value).toBe('');
  });

  it('keeps the listing when a folder cannot be listed', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    browse(({ path }) => (path === '' ? { ok: true, value: tree[''] } : { ok: false, failure: { status: 500, message: 'io error' } }));
    fireEvent.dblClick(await screen.findByRole('button', { name: 'Music' }));
    await waitFor(() => expect(error).toHaveBeenCalledWith('500 io error'));
    expect(pathField().value).toBe('Music');
    expect(screen.getByText('big.bin')).toBeTruthy();
  });
});

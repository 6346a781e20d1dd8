import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Drive, DrivesResponse } from '../lib/api';
import type { Result, Send } from '../lib/request';
import { localTokenStorage } from '../lib/storage';
import { TokenHolder } from '../lib/token';
import { DriveList } from './DriveList';

const root = '/srv/stowbox/mount';

function drive(name: string, label: string, mount: string | null): Drive {
  return { uuid: `u-${name}`, name, label, path: `/dev/${name}`, mount, size: '7.5G', used: '1.2G', mode: 'brw-rw----' };
}

// A service stand-in: answers by "METHOD path" and records every call.
function service(answers: Record<string, () => Result<unknown>>) {
  const calls: string[] = [];
  const send = vi.fn(async (method: string, path: string, body?: unknown) => {
    calls.push(`${method} ${path}${body === undefined ? '' : ` ${JSON.stringify(body)}`}`);
    return answers[`${method} ${path}`]();
  }) as unknown as Send;
  const holder = new TokenHolder(localTokenStorage, send);
  holder.take('token');
  return { holder, calls };
}

const ok = (value: unknown): Result<unknown> => ({ ok: true, value });
const fail = (status: number, message: string): Result<unknown> => ({ ok: false, failure: { status, message } });

function card(label: string): HTMLElement {
  return screen.getByRole('heading', { name: new RegExp(`^${label} `) }).closest('li')!;
}

let log: ReturnType<typeof vi.spyOn>;
let error: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  log = vi.spyOn(console, 'log').mockImplementation(() => {});
  error = vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  window.localStorage.clear();
});

describe('drive list', () => {
  it('shows the cards by state, each with its texts and buttons', async () => {
    const list: DrivesResponse = {
      mount_root: root,
      drives: [drive('sdc1', 'SPARE', null), drive('sdb1', 'PHOTOS', '/media/photos'), drive('sda1', 'MUSIC', `${root}/MUSIC`)],
    };
    const { holder } = service({ 'GET drives': () => ok(list) });
    render(<DriveList holder={holder} onView={vi.fn()} onUnmounting={vi.fn()} />);

    await screen.findByText('Not Mounted');
    expect(log).toHaveBeenCalledWith('Loading drives');
    expect(screen.getAllByRole('heading').map((h) => h.textContent)).toEqual(['MUSIC sda1', 'PHOTOS sdb1', 'SPARE sdc1']);

    const texts = (label: string) => within(card(label)).getAllByText(/./, { selector: 'p' }).map((p) => p.textContent);
    const buttons = (label: string) => within(card(label)).getAllByRole('button').map((b) => b.textContent);
    expect(texts('MUSIC')).toEqual(['Using 1.2G of 7.5G', `Mounted at ${root}/MUSIC`]);
    expect(buttons('MUSIC')).toEqual(['View', 'Unmount']);
    expect(texts('PHOTOS')).toEqual(['Using 1.2G of 7.5G', 'Drive not being shared']);
    expect(buttons('PHOTOS')).toEqual(['Share']);
    expect(texts('SPARE')).toEqual(['Not Mounted']);
    expect(buttons('SPARE')).toEqual(['Mount']);
  });

  it.each([
    { answer: fail(500, 'parse error'), logged: '500 parse error' },
    { answer: ok({ drives: null, mount_root: root }), logged: '200 Invalid JSON response' },
  ])('keeps the previous list and logs $logged', async ({ answer: later, logged }) => {
    let answer = ok({ mount_root: root, drives: [drive('sda1', 'MUSIC', null)] });
    const { holder } = service({ 'GET drives': () => answer });
    render(<DriveList holder={holder} onView={vi.fn()} onUnmounting={vi.fn()} />);
    await screen.findByText('Not Mounted');

    answer = later;
    fireEvent.click(screen.getByRole('button', { name: 'Refresh' }));
    await waitFor(() => expect(error).toHaveBeenCalledWith(`Failed to load drives response: ${logged}`));
    expect(card('MUSIC')).toBeTruthy();
  });
});

describe('drive actions', () => {
  it('mounts with the drive path and label, then loads the list again', async () => {
    let mounted = false;
    const { holder, calls } = service({
      'GET drives': () => ok({ mount_root: root, drives: [drive('sda1', 'MUSIC', mounted ? `${root}/MUSIC` : null)] }),
      'POST drives': () => ((mounted = true), ok(null)),
    });
    render(<DriveList holder={holder} onView={vi.fn()} onUnmounting={vi.fn()} />);
    fireEvent.click(await screen.findByRole('button', { name: 'Mount' }));
    expect(within(card('MUSIC')).getByRole('status').textContent).toBe('Mounting');

    await screen.findByText(`Mounted at ${root}/MUSIC`);
    expect(within(card('MUSIC')).queryByRole('status')).toBeNull();
    expect(calls).toEqual(['GET drives', 'POST drives {"path":"/dev/sda1","name":"MUSIC"}', 'GET drives']);
  });

  it('unmounts and tells the page which drive goes', async () => {
    const onUnmounting = vi.fn();
    const music = drive('sda1', 'MUSIC', `${root}/MUSIC`);
    const { holder, calls } = service({
      'GET drives': () => ok({ mount_root: root, drives: [music] }),
      'DELETE drives': () => ok(null),
    });
    render(<DriveList holder={holder} onView={vi.fn()} onUnmounting={onUnmounting} />);
    fireEvent.click(await screen.findByRole('button', { name: 'Unmount' }));
    expect(onUnmounting).toHaveBeenCalledWith(music);
    await waitFor(() => expect(calls).toEqual(['GET drives', 'DELETE drives {"path":"/dev/sda1","name":"MUSIC"}', 'GET drives']));
  });

  it('shares by unmounting then mounting, also after a failed unmount', async () => {
    const { holder, calls } = service({
      'GET drives': () => ok({ mount_root: root, drives: [drive('sdb1', 'PHOTOS', '/media/photos')] }),
      'DELETE drives': () => fail(500, 'unmount error'),
      'POST drives': () => fail(500, 'mount error'),
    });
    render(<DriveList holder={holder} onView={vi.fn()} onUnmounting={vi.fn()} />);
    fireEvent.click(await screen.findByRole('button', { name: 'Share' }));

    await waitFor(() => expect(calls).toHaveLength(3));
    const body = '{"path":"/dev/sdb1","name":"PHOTOS"}';
    expect(calls).toEqual(['GET drives', `DELETE drives ${body}`, `POST drives ${body}`]);
    await waitFor(() => expect(within(card('PHOTOS')).getByRole('status').textContent).toBe('mount error'));
    expect(error.mock.calls).toEqual([['Failed drive action: 500 unmount error'], ['Failed drive action: 500 mount error']]);
  });

  it('covers the card with a refused action until the drive leaves the list', async () => {
    let drives = [drive('sda1', 'MUSIC', `${root}/MUSIC`), drive('sdb1', 'SPARE', null)];
    const { holder } = service({
      'GET drives': () => ok({ mount_root: root, drives }),
      'DELETE drives': () => fail(500, 'Target device is busy cannot unmount'),
    });
    render(<DriveList holder={holder} onView={vi.fn()} onUnmounting={vi.fn()} />);
    fireEvent.click(await screen.findByRole('button', { name: 'Unmount' }));
    const layer = await within(card('MUSIC')).findByText('Target device is busy cannot unmount');
    expect(error).toHaveBeenCalledWith('Failed drive action: 500 Target device is busy cannot unmount');
    // The covered buttons are out of reach, for the keyboard too.
    expect(card('MUSIC').querySelector('.drive-body')!.hasAttribute('inert')).toBe(true);

    fireEvent.click(screen.getByRole('button', { name: 'Refresh' }));
    await waitFor(() => expect(log).toHaveBeenCalledTimes(2));
    expect(within(card('MUSIC')).getByRole('status')).toBe(layer.closest('[role=status]'));

    drives = [drive('sdb1', 'SPARE', null)];
    fireEvent.click(screen.getByRole('button', { name: 'Refresh' }));
    await waitFor(() => expect(screen.queryByText(/MUSIC/)).toBeNull());
    drives = [drive('sda1', 'MUSIC', `${root}/MUSIC`)];
    fireEvent.click(screen.getByRole('button', { name: 'Refresh' }));
    const fresh = await waitFor(() => card('MUSIC'));
    expect(within(fresh).queryByRole('status')).toBeNull();
  });
});

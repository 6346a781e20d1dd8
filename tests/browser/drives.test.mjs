// The drive list: order by state, and mounting, unmounting and sharing
// through the real service and its (fake) system tools.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { after, afterEach, before, beforeEach, describe, it } from 'node:test';
import { startBoard } from './lib/board.mjs';
import { card, launchBrowser, openHome } from './lib/browser.mjs';

let browser;
before(async () => (browser = await launchBrowser()));
after(async () => browser?.close());

const titles = (page) => page.locator('li.drive-card h2').allTextContents();

// What the fake mount and unmount tools were asked, in order.
const mountCalls = (board) => board.calls().filter(([tool]) => tool === 'mount' || tool === 'umount');

describe('drive list', () => {
  let board;
  let page;
  beforeEach(async () => {
    board = await startBoard();
    page = await openHome(browser, board);
  });
  afterEach(async () => board?.close());

  it('shows shared, then mounted elsewhere, then unmounted drives, without the board’s own', async () => {
    assert.deepEqual(await titles(page), ['MUSIC sda1', 'PHOTOS sdb1', 'SPARE sdc1']);
    assert.deepEqual(await card(page, 'MUSIC').locator('p').allTextContents(), [
      'Using 3.4G of 58.6G',
      `Mounted at ${board.mountRoot}/MUSIC`,
    ]);
    assert.deepEqual(await card(page, 'MUSIC').getByRole('button').allTextContents(), ['View', 'Unmount']);
    assert.deepEqual(await card(page, 'PHOTOS').locator('p').allTextContents(), ['Using 12.1G of 29.8G', 'Drive not being shared']);
    assert.deepEqual(await card(page, 'PHOTOS').getByRole('button').allTextContents(), ['Share']);
    assert.deepEqual(await card(page, 'SPARE').locator('p').allTextContents(), ['Not Mounted']);
    assert.deepEqual(await card(page, 'SPARE').getByRole('button').allTextContents(), ['Mount']);
    assert.ok(page.consoleTexts.includes('Loading drives'));
  });

  it('mounts a drive on its label inside the mount root', async () => {
    await card(page, 'SPARE').getByRole('button', { name: 'Mount' }).click();
    await card(page, 'SPARE').getByText(`Mounted at ${board.mountRoot}/SPARE`).waitFor();
    assert.deepEqual(
      board.calls().filter(([tool]) => tool === 'mount' || tool === 'chmod'),
      [
        ['mount', '-o', 'rw', '/dev/sdc1', 'mount/SPARE'],
        ['chmod', 'a+rw', 'mount/SPARE'],
      ],
    );
    // Both shared now, in the order the tool listed them.
    assert.deepEqual(await titles(page), ['SPARE sdc1', 'MUSIC sda1', 'PHOTOS sdb1']);
  });

  it('unmounts a shared drive, closing its listing', async () => {
    await card(page, 'MUSIC').getByRole('button', { name: 'View' }).click();
    await page.getByRole('button', { name: 'Music' }).waitFor();
    await card(page, 'MUSIC').getByRole('button', { name: 'Unmount' }).click();
    await page.getByRole('heading', { name: 'SELECT DRIVE' }).waitFor();
    await card(page, 'MUSIC').getByText('Not Mounted').waitFor();
    assert.deepEqual(mountCalls(board), [['umount', '/dev/sda1']]);
    assert.equal(existsSync(join(board.mountRoot, 'MUSIC')), false);
    assert.deepEqual(await titles(page), ['PHOTOS sdb1', 'SPARE sdc1', 'MUSIC sda1']);
  });

  it('shares a drive mounted elsewhere by unmounting, then mounting it', async () => {
    await card(page, 'PHOTOS').getByRole('button', { name: 'Share' }).click();
    await card(page, 'PHOTOS').getByText(`Mounted at ${board.mountRoot}/PHOTOS`).waitFor();
    await card(page, 'PHOTOS').getByRole('status').waitFor({ state: 'detached' });
    assert.deepEqual(mountCalls(board), [
      ['umount', '/dev/sdb1'],
      ['mount', '-o', 'rw', '/dev/sdb1', 'mount/PHOTOS'],
    ]);
  });

  it('still mounts when sharing after a failed unmount, and shows the failure', async () => {
    board.refuse('umount', '/dev/sdb1', 1, 'umount: /media/pi/PHOTOS: must be superuser to unmount.\n');
    await card(page, 'PHOTOS').getByRole('button', { name: 'Share' }).click();
    // The drive stayed mounted elsewhere, so the mount that follows fails too.
    await card(page, 'PHOTOS').getByRole('status').filter({ hasText: /^mount error$/ }).waitFor();
    assert.deepEqual(mountCalls(board), [
      ['umount', '/dev/sdb1'],
      ['mount', '-o', 'rw', '/dev/sdb1', 'mount/PHOTOS'],
    ]);
    const failures = page.consoleTexts.filter((text) => text.startsWith('Failed drive action: '));
    assert.deepEqual(failures, ['Failed drive action: 500 unmount error', 'Failed drive action: 500 mount error']);
  });

  it('keeps a busy drive covered by its failure after a refresh', async () => {
    board.refuse('umount', '/dev/sda1', 32, 'umount: /x: target is busy.\n');
    await card(page, 'MUSIC').getByRole('button', { name: 'Unmount' }).click();
    const layer = card(page, 'MUSIC').getByRole('status');
    await layer.filter({ hasText: 'Target device is busy cannot unmount' }).waitFor();
    assert.ok(page.consoleTexts.includes('Failed drive action: 500 Target device is busy cannot unmount'));

    const listings = board.calls('lsblk').length;
    await page.getByRole('button', { name: 'Refresh' }).click();
    await assertEventually(() => board.calls('lsblk').length > listings);
    await page.waitForTimeout(200);
    assert.equal(await layer.textContent(), 'Target device is busy cannot unmount');
    // The covered buttons are out of reach of pointer and keyboard alike.
    const unmount = card(page, 'MUSIC').locator('button', { hasText: 'Unmount' });
    await assert.rejects(unmount.click({ timeout: 500 }));
    assert.equal(await unmount.evaluate((button) => (button.focus(), document.activeElement === button)), false);
  });
});

async function assertEventually(condition, timeout = 5000) {
  const deadline = Date.now() + timeout;
  while (!condition()) {
    if (Date.now() > deadline) assert.fail('condition not met in time');
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

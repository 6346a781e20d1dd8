// The narrow-window rules: 1000 pixels hide the browser, 600 stack the
// cards, 400 let the login box fill the window, 360 stack the heading.
import assert from 'node:assert/strict';
import { after, afterEach, before, beforeEach, describe, it } from 'node:test';
import { startBoard } from './lib/board.mjs';
import { card, launchBrowser, logIn, openHome, openPage, screenshot } from './lib/browser.mjs';

let browser;
before(async () => (browser = await launchBrowser()));
after(async () => browser?.close());

const box = (locator) => locator.boundingBox();

describe('layout', () => {
  let board;
  beforeEach(async () => (board = await startBoard()));
  afterEach(async () => board?.close());

  const home = (width, height = 800) => openHome(browser, board, { width, height });

  it('shows the file browser and View above 1000 pixels', async () => {
    const page = await home(1001);
    assert.ok(await page.getByRole('heading', { name: 'SELECT DRIVE' }).isVisible());
    assert.ok(await page.getByRole('button', { name: 'View' }).isVisible());
  });

  it('hides the file browser and View at 1000 pixels, giving the list the whole width', async () => {
    const page = await home(1000);
    assert.equal(await page.getByRole('heading', { name: 'SELECT DRIVE' }).isVisible(), false);
    assert.equal(await page.getByRole('button', { name: 'View' }).isVisible(), false);
    assert.equal((await box(page.getByRole('region', { name: 'Drives' }))).width, 1000);
    // Cards still lay their parts side by side.
    const picture = await box(card(page, 'MUSIC').locator('img'));
    const details = await box(card(page, 'MUSIC').locator('.drive-details'));
    assert.ok(picture.x + picture.width <= details.x);
  });

  it('stacks cards at 600 pixels', async () => {
    const page = await home(600);
    const picture = await box(card(page, 'MUSIC').locator('img'));
    const details = await box(card(page, 'MUSIC').locator('.drive-details'));
    assert.ok(picture.y + picture.height <= details.y);
  });

  it('lets the login box fill a 400-pixel window but not a wider one', async () => {
    const page = await openPage(browser, board.url, { width: 400, height: 700 });
    const login = page.locator('.login-box');
    assert.deepEqual(await box(login), { x: 0, y: 0, width: 400, height: 700 });
    await page.setViewportSize({ width: 401, height: 700 });
    assert.ok((await box(login)).width < 401);
  });

  it('hides the title and stacks the heading on a 360-pixel phone', async () => {
    const page = await home(360, 740);
    assert.equal(await page.getByRole('heading', { name: 'Stow-Box' }).isVisible(), false);
    const logo = await box(page.locator('header').getByRole('img', { name: 'Logo' }));
    const logout = await box(page.getByRole('button', { name: 'Logout' }));
    assert.ok(logo.y + logo.height <= logout.y, 'Logout is not below the logo');
    await screenshot(page, 'phone');

    await page.setViewportSize({ width: 361, height: 740 });
    assert.ok(await page.getByRole('heading', { name: 'Stow-Box' }).isVisible());
  });

  it('does not move the heading or the browser while the drives load', async () => {
    board.slowDown('lsblk', 1500);
    const page = await openPage(browser, board.url);
    await logIn(page, board);
    const parts = () =>
      Promise.all([
        box(page.locator('header')),
        box(page.getByRole('button', { name: 'Refresh' })),
        box(page.getByRole('region', { name: 'Files' })),
      ]);
    const loading = await parts();
    assert.equal(await card(page, 'SPARE').count(), 0, 'the drives arrived too early to tell');
    await card(page, 'SPARE').waitFor();
    assert.deepEqual(await parts(), loading);
  });
});

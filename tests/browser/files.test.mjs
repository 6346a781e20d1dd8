// Browsing the folders of a shared drive.
import assert from 'node:assert/strict';
import { after, afterEach, before, beforeEach, describe, it } from 'node:test';
import { startBoard } from './lib/board.mjs';
import { card, launchBrowser, logIn, openHome, screenshot } from './lib/browser.mjs';

let browser;
before(async () => (browser = await launchBrowser()));
after(async () => browser?.close());

describe('file browser', () => {
  let board;
  let page;
  beforeEach(async () => {
    board = await startBoard();
    page = await openHome(browser, board);
    await card(page, 'MUSIC').getByRole('button', { name: 'View' }).click();
    await page.getByRole('button', { name: 'Music' }).waitFor();
  });
  afterEach(async () => board?.close());

  const pathField = () => page.getByLabel('Current path');
  const home = () => page.getByRole('button', { name: 'Home' });
  const back = () => page.getByRole('button', { name: 'Back' });
  const entries = () => page.locator('.listing > li').allInnerTexts();

  async function at(path, firstEntry) {
    await page.waitForFunction((expected) => document.querySelector('#browser-path')?.value === expected, path);
    await page.locator('.listing').getByText(firstEntry, { exact: true }).waitFor();
  }

  it('lists folders first, then files with their size in bytes', async () => {
    const shown = (await entries()).map((text) => text.replace(/\s+/g, ' ').trim());
    const folders = shown.slice(0, 2).sort();
    const files = shown.slice(2).sort();
    assert.deepEqual(folders, ['Documents', 'Music']);
    assert.deepEqual(files, ['big.bin 1048576 bytes', 'notes.txt 12 bytes']);
    await screenshot(page, 'home');
  });

  it('goes into folders by double click and Enter, then back and home', async () => {
    assert.equal(await pathField().inputValue(), '');
    assert.ok((await home().isDisabled()) && (await back().isDisabled()));

    const listed = page.waitForRequest((request) => request.url().endsWith('/api/files') && request.postDataJSON().path === 'Music');
    await page.getByRole('button', { name: 'Music' }).dblclick();
    assert.deepEqual((await listed).postDataJSON(), { path: 'Music', drive_path: `${board.mountRoot}/MUSIC` });
    await at('Music', 'Albums');

    await page.getByRole('button', { name: 'Albums' }).focus();
    await page.keyboard.press('Enter');
    await at('Music/Albums', 'Blue');
    assert.match((await entries()).join('\n'), /track01\.flac\s+31337 bytes/);
    assert.ok(!(await home().isDisabled()) && !(await back().isDisabled()));

    await back().click();
    await at('Music', 'Albums');
    await back().click();
    await at('', 'Documents');
    assert.ok((await home().isDisabled()) && (await back().isDisabled()));

    await page.getByRole('button', { name: 'Music' }).dblclick();
    await at('Music', 'Albums');
    await page.getByRole('button', { name: 'Albums' }).dblclick();
    await at('Music/Albums', 'Blue');
    await home().click();
    await at('', 'Documents');
  });

  it('reaches every control with Tab and marks the focused one', async () => {
    await page.locator('body').focus();
    const reached = new Set();
    for (let step = 0; step < 20; step += 1) {
      await page.keyboard.press('Tab');
      const focused = await page.evaluate(() => {
        const element = document.activeElement;
        // Past the last control the focus leaves the page for a moment.
        if (element === document.body) return { name: '', outline: 'body' };
        const outline = getComputedStyle(element).outlineStyle;
        return { name: element.getAttribute('aria-label') ?? element.textContent.trim(), outline };
      });
      if (focused.name) reached.add(focused.name);
      assert.notEqual(focused.outline, 'none', `${focused.name} shows no focus`);
    }
    for (const control of ['Logout', 'Refresh', 'View', 'Unmount', 'Share', 'Mount', 'Music', 'Documents']) {
      assert.ok(reached.has(control), `${control} was not reached: ${[...reached].join(', ')}`);
    }
  });

  it('keeps the drive selected across a logout and a new login', async () => {
    await page.getByRole('button', { name: 'Logout' }).click();
    await logIn(page, board);
    await page.getByRole('button', { name: 'Music' }).waitFor();
    assert.equal(await pathField().inputValue(), '');
  });
});

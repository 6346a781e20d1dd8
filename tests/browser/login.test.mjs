// Logging in and out, and the token's life across reloads and restarts.
import assert from 'node:assert/strict';
import { after, afterEach, before, beforeEach, describe, it } from 'node:test';
import { startBoard, username } from './lib/board.mjs';
import { launchBrowser, logIn, openPage, screenshot, storedToken } from './lib/browser.mjs';

let browser;
before(async () => (browser = await launchBrowser()));
after(async () => browser?.close());

describe('login', () => {
  let board;
  beforeEach(async () => (board = await startBoard()));
  afterEach(async () => board?.close());

  const loginButton = (page) => page.getByRole('button', { name: 'Login' });
  const errorLine = (page) => page.getByRole('alert');

  it('refuses a wrong password, then logs in and keeps the login across a reload', async () => {
    const page = await openPage(browser, board.url);
    await screenshot(page, 'login');
    await page.getByLabel('Username').fill(username);
    await page.getByLabel('Password').fill('wrong password');
    await loginButton(page).click();
    assert.equal(await errorLine(page).textContent(), 'Incorrect credentials');
    assert.equal(await storedToken(page), null);

    await logIn(page, board);
    const token = await storedToken(page);
    assert.equal(token?.length, 48);

    await page.reload();
    await page.getByRole('button', { name: 'Logout' }).waitFor();
    assert.equal(await storedToken(page), token);
  });

  it('sends nothing before the user logs in', async () => {
    const page = await openPage(browser);
    const api = [];
    page.on('request', (request) => request.url().includes('/api/') && api.push(request.url()));
    await page.goto(board.url);
    await loginButton(page).waitFor();
    await page.waitForTimeout(300);
    assert.deepEqual(api, []);
  });

  it('logs in with the keyboard alone', async () => {
    const page = await openPage(browser, board.url);
    await page.keyboard.press('Tab');
    await page.keyboard.type(username);
    await page.keyboard.press('Tab');
    await page.keyboard.type('correct horse battery');
    await page.keyboard.press('Enter');
    await page.getByRole('button', { name: 'Logout' }).waitFor();
  });

  it('drops a stored token that the restarted service no longer knows', async () => {
    const page = await openPage(browser, board.url);
    await logIn(page, board);
    await board.restart();
    await page.reload();
    await page.waitForFunction(() => window.localStorage.getItem('stowbox_token') === null);
    await loginButton(page).waitFor();
  });

  it('returns to the login screen when a home-screen request meets a 401', async () => {
    const page = await openPage(browser, board.url);
    await logIn(page, board);
    await board.restart();
    await page.getByRole('button', { name: 'Refresh' }).click();
    await loginButton(page).waitFor();
    assert.equal(await storedToken(page), null);
  });

  it('logs out with the service stopped, then tells a login it cannot connect', async () => {
    const page = await openPage(browser, board.url);
    await logIn(page, board);
    await board.stop();
    await page.getByRole('button', { name: 'Logout' }).click();
    await loginButton(page).waitFor();
    assert.equal(await storedToken(page), null);
    assert.ok(page.consoleTexts.includes('-1 Failed to connect'), page.consoleTexts.join('\n'));

    await page.getByLabel('Username').fill(username);
    await page.getByLabel('Password').fill('correct horse battery');
    await loginButton(page).click();
    assert.equal(await errorLine(page).textContent(), 'Failed to connect');
  });

  it('logs out and forgets the token on the service too', async () => {
    const page = await openPage(browser, board.url);
    await logIn(page, board);
    const token = await storedToken(page);
    await page.getByRole('button', { name: 'Logout' }).click();
    await loginButton(page).waitFor();
    assert.equal(await storedToken(page), null);
    const check = await fetch(`${board.url}api/auth`, { headers: { 'X-Token': token } });
    assert.deepEqual(await check.json(), { valid: false, expiry_time: null });
  });
});

// Debian's chromium, driven by playwright-core from web/'s packages, kept
// off every network but loopback.
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { password, top, username } from './board.mjs';

const require = createRequire(join(top, 'web', 'package.json'));

function playwright() {
  try {
    return require('playwright-core');
  } catch {
    throw new Error('playwright-core is missing: run `npm ci` in web/ first');
  }
}

const flags = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

// One browser per test file, with a profile of its own. Every board has its
// own port, so pages of different tests never share storage.
export async function launchBrowser() {
  const profile = mkdtempSync(join(tmpdir(), 'stowbox-chromium-'));
  const context = await playwright().chromium.launchPersistentContext(profile, {
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    args: flags,
    viewport: { width: 1280, height: 800 },
  });
  return {
    context,
    async close() {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

// A page that keeps what the client writes to the console.
export async function openPage(browser, url, viewport = { width: 1280, height: 800 }) {
  const page = await browser.context.newPage();
  await page.setViewportSize(viewport);
  page.consoleTexts = [];
  page.on('console', (message) => page.consoleTexts.push(message.text()));
  if (url !== undefined) await page.goto(url);
  return page;
}

export async function logIn(page, board) {
  await page.getByLabel('Username').fill(username);
  await page.getByLabel('Password').fill(password);
  await page.getByRole('button', { name: 'Login' }).click();
  await page.getByRole('button', { name: 'Logout' }).waitFor();
}

// A logged-in page on `board` whose drive list has arrived.
export async function openHome(browser, board, viewport) {
  const page = await openPage(browser, board.url, viewport);
  await logIn(page, board);
  await card(page, 'SPARE').waitFor();
  return page;
}

export function storedToken(page) {
  return page.evaluate(() => window.localStorage.getItem('stowbox_token'));
}

// The card of the drive with this label.
export function card(page, label) {
  return page.locator('li.drive-card').filter({ has: page.getByRole('heading', { name: new RegExp(`^${label} `) }) });
}

// Screenshots go to build/screenshots unless STOWBOX_SCREENSHOT_DIR says
// otherwise (`npm run screenshots` writes the ones in docs/).
export async function screenshot(page, name) {
  const directory = resolve(process.env.STOWBOX_SCREENSHOT_DIR ?? join(top, 'build', 'screenshots'));
  mkdirSync(directory, { recursive: true });
  await page.screenshot({ path: join(directory, `${name}.png`) });
}

// The simulator and Debian's chromium for the page's tests: a qorax-sim process with its
// view, a headless browser on a fresh profile, and the screen read back as colours.
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';

const { chromium } = await import('playwright-core').catch(() => {
  throw new Error('playwright-core is missing: npm ci --prefix tests/browser (run-tests.sh does it)');
});

export const SIM = process.env.QORAX_SIM;
if (!SIM)
  throw new Error('QORAX_SIM must name the qorax-sim executable');

export function scratchFolder(name) {
  return mkdtempSync(join(tmpdir(), 'qorax-page-' + name + '-'));
}

// Starts qorax-sim with the view on `port` (0: a free one) and resolves once it is there.
export function startSimulator(args, port = 0) {
  const child = spawn(SIM, ['--serial', 'none', '--view', 'http:' + port, ...args],
                      { stdio: ['ignore', 'pipe', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', chunk => { stderr += chunk; });
  const exited = new Promise(resolve => child.on('exit', (code, signal) => resolve({ code, signal, stderr })));
  return new Promise((resolve, reject) => {
    const lines = createInterface({ input: child.stdout });
    lines.on('line', line => {
      const found = /^view: (http:\/\/127\.0\.0\.1:(\d+)\/)$/.exec(line);
      if (found)
        resolve({ url: found[1], port: Number(found[2]), child, exited, stop: () => stopSimulator(child, exited) });
    });
    exited.then(({ code }) => reject(new Error('qorax-sim ended with ' + code + ': ' + stderr)));
  });
}

async function stopSimulator(child, exited) {
  if (child.exitCode === null && child.signalCode === null)
    child.kill('SIGTERM');
  return exited;
}

export async function launchBrowser() {
  const profile = scratchFolder('profile');
  const executablePath = execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
  const context = await chromium.launchPersistentContext(profile, {
    executablePath,
    headless: true,
    // Playwright turns the sandbox off with --no-sandbox, which only root needs.
    chromiumSandbox: process.getuid() !== 0,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
    viewport: { width: 1280, height: 800 },
  });
  return { context, close: async () => { await context.close(); rmSync(profile, { recursive: true, force: true }); } };
}

// The screen as the page shows it now: 320 x 240 RGBA, read back from the <img>.
export async function screenPixels(page) {
  // A fresh frame: the one that arrives after this call.
  await page.waitForFunction(() => {
    const img = document.getElementById('screen');
    window.seenScreen = window.seenScreen || '';
    if (img.complete && img.naturalWidth === 320 && img.src !== window.seenScreen) {
      window.seenScreen = img.src;
      return true;
    }
    return false;
  }, null, { polling: 50 });
  const base64 = await page.evaluate(() => {
    const img = document.getElementById('screen');
    const canvas = document.createElement('canvas');
    canvas.width = 320;
    canvas.height = 240;
    const context = canvas.getContext('2d');
    context.drawImage(img, 0, 0);
    const bytes = context.getImageData(0, 0, 320, 240).data;
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000)
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(text);
  });
  const data = Buffer.from(base64, 'base64');
  return new Screen(data);
}

const COLOURS = {
  white: (r, g, b) => r > 190 && g > 190 && b > 190,
  green: (r, g, b) => r < 60 && g > 190 && b < 60,
  red: (r, g, b) => r > 190 && g < 60 && b < 60,
  yellow: (r, g, b) => r > 190 && g > 190 && b < 60,
  purple: (r, g, b) => r > 190 && g < 60 && b > 190,
  cyan: (r, g, b) => r < 60 && g > 190 && b > 190,
};

export class Screen {
  constructor(rgba) { this.rgba = rgba; }
  // Pixels of a named colour in the rectangle x0..x1, y0..y1 (inclusive).
  count(colour, y0, y1, x0 = 0, x1 = 319) {
    const test = COLOURS[colour];
    let n = 0;
    for (let y = y0; y <= y1; y++)
      for (let x = x0; x <= x1; x++) {
        const i = 4 * (320 * y + x);
        n += test(this.rgba[i], this.rgba[i + 1], this.rgba[i + 2]) ? 1 : 0;
      }
    return n;
  }
  // Pixels that are not black.
  lit() {
    let n = 0;
    for (let i = 0; i < this.rgba.length; i += 4)
      n += this.rgba[i] + this.rgba[i + 1] + this.rgba[i + 2] > 60 ? 1 : 0;
    return n;
  }
  // Pixels that differ from another screen's in the rows y0..y1.
  differences(other, y0 = 0, y1 = 239) {
    let n = 0;
    for (let i = 4 * 320 * y0; i < 4 * 320 * (y1 + 1); i += 4)
      n += this.rgba[i] !== other.rgba[i] || this.rgba[i + 1] !== other.rgba[i + 1] ||
           this.rgba[i + 2] !== other.rgba[i + 2] ? 1 : 0;
    return n;
  }
}

// Waits until `predicate(screen)` holds for a fresh frame; returns that screen.
export async function waitForScreen(page, predicate, what, timeoutMs = 30000) {
  const end = Date.now() + timeoutMs;
  let screen;
  while (Date.now() < end) {
    screen = await screenPixels(page);
    if (predicate(screen))
      return screen;
  }
  throw new Error('the screen never showed ' + what);
}

// Waits until the screen has changed from `before` into a window that has been drawn
// whole and can be tapped: windows clear the screen first, some show their name a while.
// The window counts as drawn when it has not changed much for a while of virtual time.
export async function nextScreen(page, before, what, timeoutMs = 60000) {
  const settleSeconds = 1;
  const end = Date.now() + timeoutMs;
  const drawn = s => s.differences(before) > 3000 && s.lit() > 1000;
  let last = await waitForScreen(page, drawn, what, timeoutMs);
  let changedAt = await virtualTime(page);
  while (Date.now() < end) {
    const screen = await screenPixels(page);
    const now = await virtualTime(page);
    if (screen.differences(last) > 1000 || !drawn(screen))
      changedAt = now;
    else if (now - changedAt >= settleSeconds)
      return screen;
    last = screen;
  }
  throw new Error('the screen never settled on ' + what);
}

// The page point over panel pixel (x, y).
export async function panelPoint(page, x, y) {
  const box = await page.locator('#screen').boundingBox();
  return { x: box.x + (x + 0.5) * box.width / 320, y: box.y + (y + 0.5) * box.height / 240 };
}

// A deliberate tap, as long as a person's: a window that measures between its polls of
// the panel can miss a shorter one, as the instrument does.
export async function tap(page, x, y) {
  const p = await panelPoint(page, x, y);
  await page.mouse.click(p.x, p.y, { delay: 300 });
}

// Virtual seconds since power-on of the instrument the page shows.
export function virtualTime(page) {
  return page.evaluate(() => fetch('state').then(answer => answer.json()).then(state => state.time));
}

// Waits until `seconds` of virtual time have passed, however fast the host runs it.
export async function waitVirtual(page, seconds) {
  const end = await virtualTime(page) + seconds;
  while (await virtualTime(page) < end)
    await page.waitForTimeout(50);
}

export const NEXT_WINDOW = [60, 225]; // every window's next-window region, the configuration window's Exit row
export const showsConfiguration = s => s.count('white', 50, 81) > 500 && s.count('white', 150, 181) > 500 &&
                                       s.count('green', 200, 239) > 100;

// A fresh device with a calibrated panel, its page open on the configuration window; both
// go at the end of test `t`.
export async function openInstrument(browser, t, extra = [], page = null) {
  const state = scratchFolder('state');
  const sim = await startSimulator(['--touch-cal', 'auto', '--state', state, ...extra]);
  t.after(() => sim.stop());
  page = page || await browser.context.newPage();
  t.after(() => page.close());
  await page.goto(sim.url);
  await waitForScreen(page, showsConfiguration, 'the configuration window');
  return { sim, page, state };
}

export async function nextWindow(page, before) {
  await tap(page, ...NEXT_WINDOW);
  return nextScreen(page, before, 'the next window');
}

export function button(page, label) {
  return page.locator('#standards button, #files button', { hasText: new RegExp('^' + label + '$') });
}

// Puts a load on the port with its button; resolves once the page shows it there.
export async function connect(page, label, spec) {
  await button(page, label).click();
  await page.locator('#load', { hasText: new RegExp('^' + spec.replace(/[.*+?^${}()|[\]\\]/g, '\\$&') + '$') })
    .waitFor();
}

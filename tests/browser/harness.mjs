// The simulator and Debian's chromium for the page's tests: a qorax-sim process with its
// view, a headless browser on a fresh profile, and the screen read back as colours.
import { execFileSync } from 'node:child_process';
import { rmSync } from 'node:fs';
import * as client from '../support/qorax_sim_client.mjs';
import { HANG_GUARD_MS, scratchFolder } from '../support/qorax_sim_client.mjs';

export { scratchFolder } from '../support/qorax_sim_client.mjs';

const { chromium } = await import('playwright-core').catch(() => {
  throw new Error('playwright-core is missing: npm ci --prefix tests/browser (run-tests.sh does it)');
});

export const SIM = process.env.QORAX_SIM;
if (!SIM)
  throw new Error('QORAX_SIM must name the qorax-sim executable');

export function startSimulator(args, port = 0) {
  return client.startSimulator(SIM, args, port);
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
  // Waits for the page's own refreshes are guarded against a hang only.
  context.setDefaultTimeout(HANG_GUARD_MS);
  return { context, close: async () => { await context.close(); rmSync(profile, { recursive: true, force: true }); } };
}

// The screen as the page shows it in the first frame requested after this call (the
// page asks for frames one after another), so that it shows what came before the call.
export async function screenPixels(page) {
  const { src, base64 } = await page.evaluate(async guardMs => {
    const img = document.getElementById('screen');
    const since = Date.now();
    const requested = () => Number(new URL(img.src).searchParams.get('t'));
    for (const guard = since + guardMs; !(img.complete && img.naturalWidth === 320 && requested() >= since);
         await new Promise(resolve => setTimeout(resolve, 20)))
      if (Date.now() > guard)
        throw new Error('no frame of the screen came');
    const canvas = document.createElement('canvas');
    canvas.width = 320;
    canvas.height = 240;
    const context = canvas.getContext('2d');
    context.drawImage(img, 0, 0);
    const bytes = context.getImageData(0, 0, 320, 240).data;
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000)
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return { src: img.src, base64: btoa(text) };
  }, HANG_GUARD_MS);
  return new Screen(Buffer.from(base64, 'base64'), src);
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
  // `src`: the frame's address, one of its own for every frame the page asked for.
  constructor(rgba, src) { this.rgba = rgba; this.src = src; }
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

// Waits until `predicate(screen)` holds for a fresh frame; returns that screen. Fails
// after `seconds` of virtual time without it. Long waits look at a held clock's screen
// less often: each look waits for the page's next frame.
export async function waitForScreen(page, predicate, what, seconds = 60) {
  let screen;
  await client.waitVirtualFor(page.url(), async () => predicate(screen = await screenPixels(page)),
                              'the screen showing ' + what, seconds, Math.max(client.STEP_S, seconds / 300));
  return screen;
}

// Waits until the screen has changed from `before` into a window that has been drawn
// whole and can be tapped: windows clear the screen first, some show their name a while.
// The window counts as drawn when it has not changed much for a while of virtual time.
export async function nextScreen(page, before, what, seconds = 60) {
  const settleSeconds = 1;
  const drawn = s => s.differences(before) > 3000 && s.lit() > 1000;
  let last = await waitForScreen(page, drawn, what, seconds);
  let changedAt = await virtualTime(page);
  let screen = last;
  await client.waitVirtualFor(page.url(), async () => {
    screen = await screenPixels(page);
    const now = await virtualTime(page);
    const settled = screen.differences(last) <= 1000 && drawn(screen) && now - changedAt >= settleSeconds;
    if (screen.differences(last) > 1000 || !drawn(screen))
      changedAt = now;
    last = screen;
    return settled;
  }, 'the screen settling on ' + what, seconds, settleSeconds / 4);
  return screen;
}

// The page point over panel pixel (x, y).
export async function panelPoint(page, x, y) {
  const box = await page.locator('#screen').boundingBox();
  return { x: box.x + (x + 0.5) * box.width / 320, y: box.y + (y + 0.5) * box.height / 240 };
}

// Runs `act`, a pointer or touch event on the screen, and resolves once the touch request
// the page makes of it has been answered: the simulator has it before its clock runs on.
export async function touched(page, act) {
  const answered = page.waitForResponse(answer => new URL(answer.url()).pathname === '/touch');
  await act();
  await answered;
}

// The mouse button down over panel pixel (x, y), and up again.
export async function press(page, x, y) {
  const p = await panelPoint(page, x, y);
  await page.mouse.move(p.x, p.y);
  await touched(page, () => page.mouse.down());
}

export function lift(page) {
  return touched(page, () => page.mouse.up());
}

// A deliberate tap, as long as a person's in virtual time, and the finger off the panel as
// long after it: a window that measures between its polls of the panel can miss a shorter
// one, and a press at the instant of the lift before it would be one long touch.
export const TAP_S = 0.3;
export async function tap(page, x, y) {
  await press(page, x, y);
  await waitVirtual(page, TAP_S);
  await lift(page);
  await waitVirtual(page, TAP_S);
}

// Virtual seconds since power-on of the instrument the page shows.
export function virtualTime(page) {
  return client.virtualTime(page.url());
}

// Waits until `seconds` of virtual time have passed, however fast the host runs it.
export function waitVirtual(page, seconds) {
  return client.waitVirtual(page.url(), seconds);
}

// Types `line` into the serial pane until the remote-control window answers with
// `reply` (lines are discarded before it opens), half a second of virtual time apart.
export async function knock(page, line, reply) {
  const answer = page.locator('#terminal .instrument', { hasText: reply });
  await client.waitVirtualFor(page.url(), async () => {
    if (await answer.count())
      return true;
    await page.locator('#line').fill(line);
    await page.locator('#line').press('Enter');
    await waitVirtual(page, 0.5);
    return false;
  }, 'the answer ' + reply + ' to ' + line, 60).catch(async e => {
    throw new Error(e.message + '\nthe serial pane: ' + await page.locator('#terminal').innerText());
  });
  return answer;
}

export const NEXT_WINDOW = [60, 225]; // every window's next-window region, the configuration window's Exit row
export const showsConfiguration = s => s.count('white', 50, 81) > 500 && s.count('white', 150, 181) > 500 &&
                                       s.count('green', 200, 239) > 100;

// A fresh device with a calibrated panel, its page open on the configuration window; both
// go at the end of test `t`. Its clock is held (the waits step it) unless `extra` asks for
// --fast or --realtime.
export async function openInstrument(browser, t, extra = [], page = null) {
  const state = scratchFolder('state');
  const free = extra.includes('--fast') || extra.includes('--realtime');
  const sim = await startSimulator(['--touch-cal', 'auto', '--state', state, ...(free ? [] : ['--hold']), ...extra]);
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

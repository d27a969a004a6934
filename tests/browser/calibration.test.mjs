// A whole calibration done from the page, as the configuration window asks for it: the
// jumper for the hardware calibration, then the three standards of the OSL calibration,
// each put on the port with the bench's buttons. The clock is held and stepped by the waits.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { connect, knock, launchBrowser, nextWindow, scratchFolder, showsConfiguration, startSimulator, tap,
         waitForScreen } from './harness.mjs';
import { waitVirtualFor } from '../support/qorax_sim_client.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser.close(); });

const PROMPT = [100, 130]; // the rows of the screens' messages and progress lines
const quiet = (s, colour) => s.count(colour, ...PROMPT) === 0;

async function jumper(page, position) {
  await page.locator('#jumper input[value=' + position + ']').check();
  await page.locator('#jumper input[value=' + position + ']:checked').waitFor();
}

// The readings of the remote-control window's one-point sweep at 14 MHz, through the page's
// serial pane, each command sent after the reply to the one before.
async function readAt14MHz(page) {
  const ok = page.locator('#terminal .instrument', { hasText: /←OK$/ });
  const send = async line => {
    const before = await ok.count();
    await page.locator('#line').fill(line);
    await page.locator('#line').press('Enter');
    await waitVirtualFor(page.url(), async () => await ok.count() > before, 'an OK to ' + line, 30);
  };
  await knock(page, 'ver', 'AA-170');
  await send('fq14000000');
  await send('sw0');
  await send('frx1');
  const point = page.locator('#terminal .instrument', { hasText: /←14\.000000,/ });
  const [, r, x] = (await point.first().textContent()).split('←')[1].split(',').map(Number);
  return { r, x };
}

test('a hardware and an OSL calibration from the page end in success and correct readings', async t => {
  const sim = await startSimulator(['--touch-cal', 'auto', '--hold', '--state', scratchFolder('state')]);
  t.after(() => sim.stop());
  const page = await browser.context.newPage();
  await page.goto(sim.url);
  const main = showsConfiguration;
  await waitForScreen(page, main, 'the configuration window');

  await tap(page, 220, 15); // the calibration file: A
  await waitForScreen(page, s => main(s) && s.count('white', 100, 131) > 500, 'file A selected');

  await tap(page, 160, 165); // HW calibration...
  await waitForScreen(page, s => s.count('yellow', 70, 110) > 200, 'the request to set the jumper');
  await jumper(page, 'hw');
  await tap(page, 160, 95);
  await waitForScreen(page, s => s.count('yellow', 70, 90) > 100 && s.count('green', ...PROMPT, 110, 319) > 100 &&
                                 s.count('green', ...PROMPT, 0, 100) === 0 && quiet(s, 'red'),
                      'the hardware calibration\'s success', 300);
  await jumper(page, 'normal');
  await tap(page, 160, 120);
  await waitForScreen(page, s => main(s) && s.count('white', 100, 131) > 500, 'the configuration window again');

  await tap(page, 160, 115); // OSL calibration...
  await waitForScreen(page, s => s.count('red', 150, 181) > 500, 'the standards screen with its GO');
  await tap(page, 160, 165);
  // Each prompt names a larger standard than the one before: 5.0, 50.0, 500.0 ohm.
  let prompt = await waitForScreen(page, s => s.count('red', ...PROMPT) > 200 && s.count('red', 150, 181) === 0,
                                   'the request for the short');
  for (const [label, spec, next] of [['5 Ω', 'r:5', 'the load'], ['50 Ω', 'r:50', 'the open'],
                                     ['500 Ω', 'r:500', null]]) {
    await connect(page, label, spec);
    await tap(page, 160, 120);
    if (!next)
      break;
    const shown = prompt.count('red', ...PROMPT);
    prompt = await waitForScreen(page, s => s.count('red', ...PROMPT) > shown, 'the request for ' + next, 300);
  }
  await waitForScreen(page, s => s.count('green', ...PROMPT, 30, 319) > 300 && s.count('green', ...PROMPT, 0, 27) === 0 &&
                                 quiet(s, 'red') && quiet(s, 'purple'),
                      '"Calibration success"', 300);

  // Through the window cycle to remote control, and a load of known impedance read there.
  await tap(page, 160, 120); // leaves the message
  let screen = await waitForScreen(page, main, 'the configuration window after the calibration');
  for (let i = 0; i < 4; i++) // Exit, then panoramic, measurement, generator
    screen = await nextWindow(page, screen);
  await page.locator('#spec').fill('r:75');
  await page.locator('#load-form button').click();
  await page.locator('#load', { hasText: /^r:75$/ }).waitFor();
  const { r, x } = await readAt14MHz(page);
  assert.ok(Math.abs(r - 75) < 1.5 && Math.abs(x) < 1.5, 'a 75 ohm resistor reads R ' + r + ', X ' + x);
});

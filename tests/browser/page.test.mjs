// The simulator's page in a real browser, used as a person would: taps on the screen, the
// bench's buttons and fields, the serial pane, and the simulator going away and back.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { launchBrowser, nextScreen, panelPoint, scratchFolder, screenPixels, startSimulator, tap, waitForScreen }
  from './bench.mjs';

const NEXT_WINDOW = [60, 225]; // every window's next-window region, the configuration window's Exit row
const showsConfiguration = s => s.count('white', 50, 81) > 500 && s.count('white', 150, 181) > 500 &&
                                s.count('green', 200, 239) > 100;

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser.close(); });

// A fresh device with a calibrated panel, its page open on the configuration window.
async function openInstrument(t, extra = [], page = null) {
  const state = scratchFolder('state');
  const sim = await startSimulator(['--touch-cal', 'auto', '--state', state, ...extra]);
  t.after(() => sim.stop());
  page = page || await browser.context.newPage();
  t.after(() => page.close());
  await page.goto(sim.url);
  await waitForScreen(page, showsConfiguration, 'the configuration window');
  return { sim, page, state };
}

async function nextWindow(page, before) {
  await tap(page, ...NEXT_WINDOW);
  return nextScreen(page, before, 'the next window');
}

function button(page, label) {
  return page.locator('#standards button, #files button', { hasText: new RegExp('^' + label + '$') });
}

async function connect(page, label, spec) {
  await button(page, label).click();
  await page.locator('#load', { hasText: new RegExp('^' + spec.replace(/[.*+?^${}()|[\]\\]/g, '\\$&') + '$') })
    .waitFor();
}

describe('the page', () => {
  test('loads, refreshes the screen and the clock', async t => {
    const { page } = await openInstrument(t);
    const first = await page.locator('#clock').textContent();
    const sources = new Set();
    for (let i = 0; i < 4; i++) {
      await screenPixels(page);
      sources.add(await page.locator('#screen').getAttribute('src'));
    }
    assert.equal(sources.size, 4, 'every frame a new picture');
    assert.notEqual(await page.locator('#clock').textContent(), first);
    assert.match(await page.locator('#load').textContent(), /^tline:.*antenna:/);
    assert.ok(await page.locator('#jumper input[value=normal]').isChecked());
    assert.ok(await page.locator('#banner').isHidden());
  });

  test('the bench puts each load on the port and shows it, and the jumper', async t => {
    const loads = scratchFolder('loads');
    writeFileSync(join(loads, 'dipole.s1p'), '# MHz S RI R 50\n0.1 0.2 0\n200 0.2 0\n');
    const { page } = await openInstrument(t, ['--loads', loads]);
    const antenna = await page.evaluate(() => fetch('state').then(answer => answer.json()).then(s => s.defaultLoad));
    const buttons = [['0 Ω', 'r:0'], ['5 Ω', 'r:5'], ['10 Ω', 'r:10'], ['50 Ω', 'r:50'], ['300 Ω', 'r:300'],
                     ['333 Ω', 'r:333'], ['500 Ω', 'r:500'], ['99999 Ω', 'r:99999'], ['open', 'open'],
                     ['antenna', antenna], ['dipole.s1p', 's1p:' + join(loads, 'dipole.s1p')]];
    for (const [label, spec] of buttons) {
      await connect(page, label, spec);
      assert.equal(await page.locator('#standards button.on, #files button.on').textContent(), label);
    }
    await page.locator('#spec').fill('rlc:series,r=10,l=1u');
    await page.locator('#spec').press('Enter');
    await page.locator('#load', { hasText: /^rlc:series,r=10,l=1u$/ }).waitFor();
    await page.locator('#spec').fill('r:zz');
    await page.locator('#spec').press('Enter');
    await page.locator('#load-error', { hasText: "load 'r:zz': bad value 'zz' for r" }).waitFor();
    assert.equal(await page.locator('#load').textContent(), 'rlc:series,r=10,l=1u', 'the load stays');
    for (const position of ['hw', 'normal']) {
      await page.locator('#jumper input[value=' + position + ']').check();
      await page.waitForFunction(p => fetch('state').then(a => a.json()).then(s => s.jumper === p), position);
    }
  });

  test('fits a phone, the screen sharp in whole device pixels, a finger taps and holds', async t => {
    const phone = await browser.context.newPage();
    const device = await browser.context.newCDPSession(phone);
    await device.send('Emulation.setDeviceMetricsOverride', { width: 360, height: 740, deviceScaleFactor: 3, mobile: true });
    await device.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 1 });
    const { page } = await openInstrument(t, [], phone);
    const { box, ratio, rendering, scrollWidth } = await page.evaluate(() => ({
      box: document.getElementById('screen').getBoundingClientRect().toJSON(),
      ratio: window.devicePixelRatio,
      rendering: getComputedStyle(document.getElementById('screen')).imageRendering,
      scrollWidth: document.documentElement.scrollWidth,
    }));
    assert.equal(ratio, 3);
    assert.ok(scrollWidth <= 360, 'nothing sticks out sideways: ' + scrollWidth);
    assert.equal(box.width, 320, 'three device pixels per panel pixel, the most that fit');
    assert.equal(box.height, 240);
    assert.equal(rendering, 'pixelated');
    const finger = async (type, x, y) => {
      const p = await panelPoint(page, x, y);
      await device.send('Input.dispatchTouchEvent', { type, touchPoints: type === 'touchEnd' ? [] : [p] });
    };
    const opened = await screenPixels(page);
    await finger('touchStart', 160, 65); // Clock calibration...
    await finger('touchEnd');
    await nextScreen(page, opened, 'the clock calibration screen after a finger tap');
    // A finger held on the correction-up button repeats it, as long as it stays down.
    await finger('touchStart', 250, 85);
    const held = [await screenPixels(page)];
    await page.waitForTimeout(700);
    held.push(await screenPixels(page));
    await finger('touchEnd');
    assert.ok(held[1].differences(held[0], 70, 101) > 0, 'the value changes while the finger is down');
  });

  test('clicks tap through the window cycle', async t => {
    const { page } = await openInstrument(t);
    let screen = await screenPixels(page);
    const seen = [screen];
    for (let i = 0; i < 4; i++) { // panoramic, measurement, generator, remote control
      screen = await nextWindow(page, screen);
      seen.push(screen);
    }
    // Five different windows, and the configuration window is not among the later ones.
    for (let i = 1; i < seen.length; i++) {
      assert.ok(!showsConfiguration(seen[i]), 'window ' + i);
      for (let j = 0; j < i; j++)
        assert.ok(seen[i].differences(seen[j]) > 3000, 'windows ' + j + ' and ' + i + ' differ');
    }
  });

  test('a held press holds the finger down', async t => {
    const { sim, page, state } = await openInstrument(t);
    const opened = await screenPixels(page);
    await tap(page, 160, 65); // Clock calibration...
    await nextScreen(page, opened, 'the clock calibration screen');
    const correction = [250, 85]; // its correction-up button, which repeats while held
    const p = await panelPoint(page, ...correction);
    await page.mouse.move(p.x, p.y);
    await page.mouse.down();
    const held = [];
    for (let i = 0; i < 3; i++) {
      held.push(await screenPixels(page));
      await page.waitForTimeout(500);
    }
    await page.mouse.up();
    assert.ok(held[1].differences(held[0], 70, 101) > 0 && held[2].differences(held[1], 70, 101) > 0,
              'the value goes on changing while the button is held');
    await page.waitForTimeout(500);
    const lifted = await screenPixels(page);
    await page.waitForTimeout(600);
    assert.equal((await screenPixels(page)).differences(lifted, 70, 101), 0, 'and stops when it is lifted');
    await sim.stop();
    // A fresh device starts at -5000 Hz; more than ten repeats step by 20 Hz.
    const stored = readFileSync(join(state, 'backup-registers.bin')).readUInt16LE(2 * 9) - 32767;
    assert.ok(stored > -5000 + 10 + 20, 'the correction rose to ' + stored);
  });

  test('a load button changes what the measurement window shows', async t => {
    const { page } = await openInstrument(t);
    const screen = await nextWindow(page, await screenPixels(page)); // panoramic
    await nextWindow(page, screen); // measurement
    // The VSWR line, cyan: a short reads about 20 (four characters), 50 ohm about 1 (three).
    // Lines are cleared before they are redrawn, so the widest of a few frames counts.
    const vswrWidth = async () => {
      let widest = 0;
      for (let i = 0; i < 5; i++)
        widest = Math.max(widest, (await screenPixels(page)).count('cyan', 60, 150));
      return widest;
    };
    await connect(page, '0 Ω', 'r:0');
    await page.waitForTimeout(1000);
    const shorted = await vswrWidth();
    await connect(page, '50 Ω', 'r:50');
    await page.waitForTimeout(1000);
    const matched = await vswrWidth();
    assert.ok(shorted > 1.15 * matched && matched > 300, 'VSWR pixels ' + shorted + ' shorted, ' + matched + ' matched');
    assert.equal(await button(page, '50 Ω').getAttribute('class'), 'on');
    assert.equal(await button(page, '0 Ω').getAttribute('class'), '');
  });

  test('the serial pane shows a ver exchange', async t => {
    const { page } = await openInstrument(t);
    let screen = await screenPixels(page);
    for (let i = 0; i < 4; i++)
      screen = await nextWindow(page, screen);
    // Bytes sent before the remote-control window opens are discarded; knock until it answers.
    const reply = page.locator('#terminal .instrument', { hasText: 'AA-170 201' });
    for (let i = 0; i < 20 && !(await reply.count()); i++) {
      await page.locator('#line').fill('ver');
      await page.locator('#line').press('Enter');
      await page.waitForTimeout(500);
    }
    await reply.first().waitFor({ timeout: 1000 }).catch(async e => {
      await page.screenshot({ path: '/tmp/bp-fail.png' });
      throw new Error(e.message + '\nthe serial pane: ' + await page.locator('#terminal').innerText());
    });
    const sent = page.locator('#terminal .host', { hasText: /^[0-9.]+ →ver$/ });
    assert.ok(await sent.count() >= 1);
    assert.match(await reply.first().textContent(), /^[0-9]+\.[0-9]{3} ←AA-170 201$/);
    assert.equal(await page.locator('#line').inputValue(), '', 'the field is emptied once the line is sent');
  });

  test('a banner when the simulator stops, gone when it is back', async t => {
    const { sim, page } = await openInstrument(t);
    const banner = page.locator('#banner');
    assert.ok(await banner.isHidden());
    await sim.stop();
    await banner.waitFor({ state: 'visible', timeout: 5000 });
    assert.match(await banner.textContent(), /stopped/);
    const again = await startSimulator(['--touch-cal', 'auto'], sim.port);
    t.after(() => again.stop());
    await banner.waitFor({ state: 'hidden', timeout: 10000 });
    await waitForScreen(page, showsConfiguration, 'the restarted instrument');
  });
});

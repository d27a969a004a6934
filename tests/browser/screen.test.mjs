// The screen on the page in a real browser, touched as a person would: clicks, a held
// button, a phone's finger, and what a load on the port changes there. The clock is held
// and stepped by the waits (so a held finger's repeats are counted in virtual time), but
// for the first test, which watches the page's clock run.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { connect, button, launchBrowser, lift, nextScreen, nextWindow, openInstrument, panelPoint, press,
         screenPixels, showsConfiguration, tap, touched, waitVirtual } from './harness.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser.close(); });

describe('the screen', () => {
  test('loads, refreshes the screen and the clock', async t => {
    const { page } = await openInstrument(browser, t, ['--fast']);
    const first = await page.locator('#clock').textContent();
    const sources = new Set();
    for (let i = 0; i < 4; i++)
      sources.add((await screenPixels(page)).src);
    assert.equal(sources.size, 4, 'every frame a new picture');
    await page.waitForFunction(first => document.getElementById('clock').textContent !== first, first);
    assert.match(await page.locator('#load').textContent(), /^tline:.*antenna:/);
    assert.ok(await page.locator('#jumper input[value=normal]').isChecked());
    assert.ok(await page.locator('#banner').isHidden());
  });

  test('fits a phone, the screen sharp in whole device pixels, a finger taps and holds', async t => {
    const phone = await browser.context.newPage();
    const device = await browser.context.newCDPSession(phone);
    await device.send('Emulation.setDeviceMetricsOverride', { width: 360, height: 740, deviceScaleFactor: 3, mobile: true });
    await device.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 1 });
    const { page } = await openInstrument(browser, t, [], phone);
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
      const p = type === 'touchEnd' ? null : await panelPoint(page, x, y);
      await touched(page, () => device.send('Input.dispatchTouchEvent', { type, touchPoints: p ? [p] : [] }));
    };
    const opened = await screenPixels(page);
    await finger('touchStart', 160, 65); // Clock calibration...
    await waitVirtual(page, 0.3);
    await finger('touchEnd');
    await nextScreen(page, opened, 'the clock calibration screen after a finger tap');
    // A finger held on the correction-up button repeats it, as long as it stays down.
    await finger('touchStart', 250, 85);
    const held = [await screenPixels(page)];
    await waitVirtual(page, 0.5);
    held.push(await screenPixels(page));
    await finger('touchEnd');
    assert.ok(held[1].differences(held[0], 70, 101) > 0, 'the value changes while the finger is down');
  });

  test('clicks tap through the window cycle', async t => {
    const { page } = await openInstrument(browser, t);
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
    const { sim, page, state } = await openInstrument(browser, t);
    const opened = await screenPixels(page);
    await tap(page, 160, 65); // Clock calibration...
    await nextScreen(page, opened, 'the clock calibration screen');
    const correction = [250, 85]; // its correction-up button, which repeats while held
    await press(page, ...correction);
    const held = [await screenPixels(page)];
    for (let i = 0; i < 2; i++) {
      await waitVirtual(page, 0.5);
      held.push(await screenPixels(page));
    }
    await lift(page);
    assert.ok(held[1].differences(held[0], 70, 101) > 0 && held[2].differences(held[1], 70, 101) > 0,
              'the value goes on changing while the button is held');
    // Held on, it would rise for another 20 s of virtual time to its limit.
    let lifted = await screenPixels(page);
    let stopped = false;
    for (let i = 0; i < 10 && !stopped; i++) {
      await waitVirtual(page, 0.5);
      const later = await screenPixels(page);
      stopped = later.differences(lifted, 70, 101) === 0;
      lifted = later;
    }
    assert.ok(stopped, 'and stops when it is lifted');
    await sim.stop();
    // A fresh device starts at -5000 Hz; more than ten repeats step by 20 Hz.
    const stored = readFileSync(join(state, 'backup-registers.bin')).readUInt16LE(2 * 9) - 32767;
    assert.ok(stored > -5000 + 10 + 20 && stored < 5000, 'the correction rose to ' + stored);
  });

  test('a load button changes what the measurement window shows', async t => {
    const { page } = await openInstrument(browser, t);
    const screen = await nextWindow(page, await screenPixels(page)); // panoramic
    await nextWindow(page, screen); // measurement
    // The VSWR line, cyan: a short reads about 20 (four characters), 50 ohm about 1 (three).
    // Lines are cleared before they are redrawn, so the widest of a few frames, some
    // measurements apart, counts.
    const vswrWidth = async () => {
      let widest = 0;
      for (let i = 0; i < 5; i++, await waitVirtual(page, 0.1))
        widest = Math.max(widest, (await screenPixels(page)).count('cyan', 60, 150));
      return widest;
    };
    await connect(page, '0 Ω', 'r:0');
    await waitVirtual(page, 1);
    const shorted = await vswrWidth();
    await connect(page, '50 Ω', 'r:50');
    await waitVirtual(page, 1);
    const matched = await vswrWidth();
    assert.ok(shorted > 1.15 * matched && matched > 300, 'VSWR pixels ' + shorted + ' shorted, ' + matched + ' matched');
    assert.equal(await button(page, '50 Ω').getAttribute('class'), 'on');
    assert.equal(await button(page, '0 Ω').getAttribute('class'), '');
  });
});

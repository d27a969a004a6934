// The bench beside the screen in a real browser: the loads, the jumper, the serial pane,
// and the simulator going away and coming back. The clock is held and stepped by the waits,
// but for the simulator going away, which runs freely.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { connect, knock, launchBrowser, nextWindow, openInstrument, scratchFolder, screenPixels, showsConfiguration,
         startSimulator, waitForScreen } from './harness.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser.close(); });

describe('the bench', () => {
  test('the bench puts each load on the port and shows it, and the jumper', async t => {
    const loads = scratchFolder('loads');
    writeFileSync(join(loads, 'dipole.s1p'), '# MHz S RI R 50\n0.1 0.2 0\n200 0.2 0\n');
    const { page } = await openInstrument(browser, t, ['--loads', loads]);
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

  test('the serial pane shows a ver exchange', async t => {
    const { page } = await openInstrument(browser, t);
    let screen = await screenPixels(page);
    for (let i = 0; i < 4; i++)
      screen = await nextWindow(page, screen);
    // Bytes sent before the remote-control window opens are discarded; knock until it answers.
    const reply = await knock(page, 'ver', 'AA-170 201');
    const sent = page.locator('#terminal .host', { hasText: /^[0-9.]+ →ver$/ });
    assert.ok(await sent.count() >= 1);
    assert.match(await reply.first().textContent(), /^[0-9]+\.[0-9]{3} ←AA-170 201$/);
    assert.equal(await page.locator('#line').inputValue(), '', 'the field is emptied once the line is sent');
  });

  test('the serial pane finishes a line typed during a reply', async t => {
    const { page } = await openInstrument(browser, t);
    // The log as the simulator would build it while a command is typed during a sweep.
    const first = [{ n: 0, t: 1, from: 'host', text: 'of', ended: false },
                   { n: 1, t: 1, from: 'instrument', text: '1.000000,50.00,0.00', ended: true },
                   { n: 2, t: 1, from: 'instrument', text: '1.01', ended: false }];
    const later = [{ n: 0, t: 1, from: 'host', text: 'off', ended: true },
                   { n: 1, t: 1, from: 'instrument', text: '1.000000,50.00,0.00', ended: true },
                   { n: 2, t: 1, from: 'instrument', text: '1.010000,50.00,0.00', ended: true },
                   { n: 3, t: 2, from: 'instrument', text: 'OK', ended: true }];
    let served = 0;
    await page.route(/\/serial\?from=/, async route => {
      const from = Number(new URL(route.request().url()).searchParams.get('from'));
      try {
        const { run } = await (await route.fetch()).json();
        const lines = (served++ < 1 ? first : later).filter(line => line.n >= from);
        await route.fulfill({ json: { run, lines } });
      } catch {
        // The page polls on while the test ends and stops its simulator.
        await route.abort().catch(() => {});
      }
    });
    const rows = page.locator('#terminal > div');
    await page.locator('#terminal .instrument', { hasText: /←OK$/ }).waitFor();
    await page.locator('#terminal .host', { hasText: /→off$/ }).waitFor();
    assert.deepEqual((await rows.allTextContents()).map(row => row.replace(/^[0-9.]+ ./, '')),
                     ['off', '1.000000,50.00,0.00', '1.010000,50.00,0.00', 'OK']);
  });

  test('a banner when the simulator stops, gone when it is back', async t => {
    const { sim, page } = await openInstrument(browser, t, ['--fast']);
    const banner = page.locator('#banner');
    assert.ok(await banner.isHidden());
    await sim.stop();
    await banner.waitFor({ state: 'visible' });
    assert.match(await banner.textContent(), /stopped/);
    const again = await startSimulator(['--touch-cal', 'auto', '--fast'], sim.port);
    t.after(() => again.stop());
    await banner.waitFor({ state: 'hidden' });
    await waitForScreen(page, showsConfiguration, 'the restarted instrument');
  });
});

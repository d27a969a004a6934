// The panel of `qorax serve` in Debian's chromium against qorax-sim: a sweep drawn as it
// comes and read by markers, Continuous and Stop, files as traces with their report and
// exports, the simulator going away mid-sweep and coming back, two pages at once and
// requests the panel must refuse. Waits count the simulator's virtual time.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { connect as netConnect } from 'node:net';
import { basename, join } from 'node:path';
import { launchBrowser } from './harness.mjs';
import { QORAX_TIMEOUT } from '../support/qorax_sim_client.mjs';
import { runProgram, Simulator, startRig, until, VERSION } from './panel_rig.mjs';

const EXAMPLES = new URL('../../docs/examples/', import.meta.url).pathname;

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser.close(); });

async function openPanel(rig, t) {
  const page = await browser.context.newPage();
  const errors = [];
  page.on('pageerror', error => errors.push(error.message));
  t.after(async () => { await page.close(); assert.deepEqual(errors, [], 'the page raised no errors'); });
  await page.goto(rig.panel.url);
  await waitForPage(rig, page, () => document.getElementById('instrument').dataset.answering === 'true',
                    'the panel finding the instrument');
  return page;
}

// The program paces itself by the wall clock and the simulator idles at its window as fast
// as it can, so these waits are for events, guarded against a hang only.
function waitForPage(rig, page, predicate, what, arg) {
  return page.waitForFunction(predicate, arg, { polling: 50 }).catch(error => {
    throw new Error(what + ': ' + error.message);
  });
}

const traces = page => page.evaluate(() => [...window.panel.state.traces.values()].map(t => ({
  id: t.id, name: t.name, partial: t.partial, measuring: t.measuring,
  points: [...t.points.values()].sort((a, b) => a.hz - b.hz) })));

async function sweepFromPage(page, start, stop, points) {
  await page.selectOption('#range-kind', 'edges');
  await page.fill('#first', start);
  await page.fill('#second', stop);
  await page.fill('#points', String(points));
  await page.fill('#repeat', '1');
  await page.click('#sweep');
}


describe('the panel', () => {
  test('a sweep from the page reads what qorax sweep reads, and so do the markers', async t => {
    const rig = await startRig(t);
    assert.equal(await rig.panel.firstLine, 'panel: ' + rig.panel.url, 'the first line names the panel');
    const page = await openPanel(rig, t);
    await sweepFromPage(page, '13.5M', '15M', 51);
    await waitForPage(rig, page, () => window.panel.state.traces.size === 1 && !window.panel.state.running &&
                                       [...window.panel.state.traces.values()].every(t => !t.partial && !t.measuring) &&
                                       syncing === null && !frameAsked,
                      'the sweep ending whole, the page settled');
    const [trace] = await traces(page);
    assert.equal(trace.points.length, 51, 'every point arrived');

    // A marker where the page is clicked, at the point nearest the click.
    const box = await page.locator('#chart .u-over').boundingBox();
    await page.mouse.click(box.x + box.width * 0.3, box.y + box.height / 2);
    await page.locator('#markers tr[data-marker="M1"]').waitFor();
    const marker = await page.locator('#markers tr[data-marker="M1"] td').allTextContents();
    const lowest = await page.locator('#markers tr[data-marker="min"] td').allTextContents();
    const exported = await (await rig.panel.api('traces/' + trace.id + '.s1p')).text();

    // What the instrument replied, line by line: the readings to their printed digits.
    const log = await rig.sim.serialLog();
    const sweepAt = log.findLastIndex(l => l.from === 'host' && l.text.startsWith('frx'));
    const replies = log.slice(sweepAt + 1).filter(l => l.from === 'instrument').map(l => l.text).slice(0, 51);
    const read = trace.points.map(p => [(p.hz / 1e6).toFixed(6), p.r.toFixed(2), p.x.toFixed(2)].join(','));
    assert.deepEqual(read, replies, 'the page holds the instrument\'s readings');
    const csv = await (await rig.panel.api('traces/' + trace.id + '.csv')).text();
    assert.equal(csv, 'MHz,R,X\n' + replies.join('\n') + '\n', 'the CSV export is what qorax sweep -o writes');
    const markedRow = replies.map(line => line.split(',')).find(row => row[0] === marker[1]);
    assert.ok(markedRow, 'the marker sits on a measured point: ' + marker[1]);
    assert.deepEqual(marker.slice(1, 4), markedRow, 'the marker reads that point');
    const swrs = trace.points.map(p => p.swr);
    const low = trace.points[swrs.indexOf(Math.min(...swrs))];
    assert.deepEqual(lowest.slice(1, 5), [(low.hz / 1e6).toFixed(6), low.r.toFixed(2), low.x.toFixed(2),
                                          low.swr.toFixed(3)], 'the lowest SWR is marked');

    // The same sweep by the command line on the same simulator, once the panel let go: the
    // same readings, within the instrument's spread from sweep to sweep (0.01 ohm), and the
    // same file but for the time and that spread.
    assert.equal(await rig.panel.interrupt(), 130, 'Ctrl-C ends serve with status 130');
    const cliFile = join(rig.folder, 'cli.s1p');
    const cli = await runProgram(['--port', 'tcp:127.0.0.1:' + rig.sim.serialPort, ...QORAX_TIMEOUT, 'sweep', '13.5M', '15M', '-n', '51',
                                  '-o', cliFile]);
    assert.equal(cli.code, 0, cli.stderr);
    const lines = text => text.split('\n').filter(line => !line.startsWith('! time: '));
    const [ours, theirs] = [lines(exported), lines(readFileSync(cliFile, 'utf8'))];
    assert.equal(ours.length, theirs.length);
    ours.forEach((line, i) => {
      if (!/^\d/.test(line))
        return assert.equal(line, theirs[i], 'the notes and the option line');
      const [a, b] = [line.split(' ').map(Number), theirs[i].split(' ').map(Number)];
      assert.equal(a[0], b[0], 'the frequency');
      assert.ok(Math.abs(a[1] - b[1]) < 2e-3 && Math.abs(a[2] - b[2]) < 2e-3, line + ' against ' + theirs[i]);
    });
  });

  test('Continuous runs pass after pass into the trend until Stop', async t => {
    const rig = await startRig(t);
    const page = await openPanel(rig, t);
    await page.fill('#points', '21');
    await page.click('#continuous');
    await waitForPage(rig, page, () => document.querySelectorAll('#trend tbody tr').length >= 3, 'three passes');
    const logBefore = (await rig.sim.serialLog()).length;
    await page.click('#stop');
    await waitForPage(rig, page, () => !window.panel.state.running, 'the stop');
    const passes = await page.locator('#trend tbody tr').count();
    assert.ok(passes >= 3, passes + ' passes in the trend');
    for (const row of await page.locator('#trend tbody tr').all()) {
      const [, , swr, at] = await row.locator('td').allTextContents();
      assert.match(swr, /^\d+\.\d\d$/);
      assert.match(at, /^\d+\.\d{4}$/);
    }
    // The off ends the sweep after the point under way; the instrument answers ver after.
    await until(async () => {
      const log = (await rig.sim.serialLog()).slice(logBefore);
      const off = log.findIndex(l => l.from === 'host' && l.text === 'off');
      return off >= 0 && log.slice(off).some(l => l.from === 'instrument' && l.text === VERSION);
    }, 'ver answered after the stop');
    const log = (await rig.sim.serialLog()).slice(logBefore);
    const off = log.findIndex(l => l.from === 'host' && l.text === 'off');
    const after = log.slice(off + 1).filter(l => l.from === 'instrument');
    const ok = after.findIndex(l => l.text === 'OK');
    assert.ok(ok >= 0 && ok <= 1, 'at most the point under way came after off: ' + JSON.stringify(after.slice(0, 3)));
    assert.equal((await traces(page)).length, 1, 'one trace for the whole run');
  });

  test('a file dropped or picked is a trace with the report and the exports of the command line', async t => {
    const rig = await startRig(t);
    const page = await openPanel(rig, t);
    const file = join(EXAMPLES, 'dipole-trimmed.s1p');
    // Dropped on the page.
    const bytes = readFileSync(file).toString('base64');
    await page.evaluate(([name, base64]) => {
      const data = Uint8Array.from(atob(base64), c => c.charCodeAt(0));
      const transfer = new DataTransfer();
      transfer.items.add(new File([data], name));
      document.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }, [basename(file), bytes]);
    await waitForPage(rig, page, () => document.querySelectorAll('#report tbody tr').length > 0, 'the band report');
    const [trace] = await traces(page);
    assert.equal(trace.name, 'dipole-trimmed.s1p');

    const cliReport = await runProgram(['report', basename(file), '--bands', 'iaru1', '--json'], { cwd: EXAMPLES });
    assert.equal(cliReport.code, 0, cliReport.stderr);
    const served = await (await rig.panel.api('traces/' + trace.id + '/report?bands=iaru1')).text();
    assert.equal(served, cliReport.stdout, 'the report is qorax report --json');
    const band = JSON.parse(served).bands[0];
    const row = await page.locator('#report tbody tr[data-band="' + band.name + '"] td').allTextContents();
    assert.deepEqual(row.slice(2, 4), [band.min_swr.toFixed(2), (band.min_swr_hz / 1e6).toFixed(4)]);

    // Pictures as qorax plot draws them, legend and all.
    for (const [kind, ending] of [['swr', 'svg'], ['smith', 'png']]) {
      const out = join(rig.folder, 'plot-' + kind + '.' + ending);
      const plot = await runProgram(['plot', basename(file), '--kind', kind, '-o', out], { cwd: EXAMPLES });
      assert.equal(plot.code, 0, plot.stderr);
      const picture = Buffer.from(await (await rig.panel.api('traces/' + trace.id + '.' + ending + '?kind=' + kind)).arrayBuffer());
      assert.ok(picture.equals(readFileSync(out)), kind + ' .' + ending + ' is what qorax plot draws');
    }
    // Picked with the file chooser, in another format: the program's own reader reads it back.
    const json = await (await rig.panel.api('traces/' + trace.id + '.json')).text();
    const jsonPath = join(rig.folder, 'dipole.json');
    writeFileSync(jsonPath, json);
    await page.setInputFiles('#file', jsonPath);
    await waitForPage(rig, page, () => [...window.panel.state.traces.values()].filter(t => t.points.size).length === 2,
                      'the second trace');
    const [, again] = await traces(page);
    assert.deepEqual(again.points.map(p => [p.hz, p.r, p.x]), trace.points.map(p => [p.hz, p.r, p.x]));
    assert.equal(await (await rig.panel.api('traces/' + again.id + '.json')).text(), json, 'the JSON export round-trips');
    const tdr = await runProgram(['tdr', 'open-coax-12m.s1p', '--json'], { cwd: EXAMPLES });
    const upload = await rig.panel.api('traces?name=open-coax-12m.s1p',
                                       { method: 'POST', body: readFileSync(join(EXAMPLES, 'open-coax-12m.s1p')) });
    const { id } = await upload.json();
    assert.equal(await (await rig.panel.api('traces/' + id + '/tdr?vf=0.66')).text(), tdr.stdout, 'tdr as qorax tdr --json');
    // The page shows those peaks for the trace selected, and the Smith chart draws.
    await waitForPage(rig, page, id => window.panel.state.traces.has(id), 'the third trace', id);
    await page.locator('#traces li[data-id="' + id + '"] .note').click();
    await page.click('#tabs button[data-chart="tdr"]');
    const [peak] = JSON.parse(tdr.stdout).peaks;
    await page.locator('#tdr-peaks tbody tr td', { hasText: peak.distance_m.toFixed(3) }).first().waitFor();
    await page.click('#tabs button[data-chart="smith"]');
    assert.ok(await page.locator('#smith').isVisible(), 'the Smith chart is shown');
    const bad = await rig.panel.api('traces?name=bad.s1p', { method: 'POST', body: 'not a sweep\n' });
    assert.equal(bad.status, 400);
    assert.match(await bad.text(), /^bad\.s1p/);
  });

  test('the simulator gone mid-sweep: what was measured is kept, the panel says so and goes on', async t => {
    // On the wall clock, so that the sweep is still under way when the simulator goes.
    const rig = await startRig(t, null, ['--realtime']);
    const page = await openPanel(rig, t);
    await sweepFromPage(page, '1M', '50M', 1000);
    await waitForPage(rig, page, () => [...window.panel.state.traces.values()].some(t => t.points.size >= 20),
                      'twenty points');
    const busy = await rig.panel.api('sweep', { method: 'POST', body: JSON.stringify({ start_hz: 7e6, stop_hz: 8e6 }) });
    assert.equal(busy.status, 409, 'one sweep at a time');
    await rig.sim.stop();
    // The simulator is gone and its time with it: a hang guard only.
    await page.waitForFunction(() => document.getElementById('instrument').dataset.answering === 'false');
    assert.match(await page.locator('#instrument-hint').textContent(), /remote-control window/);
    await page.waitForFunction(() => !window.panel.state.running);
    const [trace] = await traces(page);
    assert.ok(trace.points.length >= 20 && trace.points.length < 1000, trace.points.length + ' points kept');
    const listed = await rig.panel.json('traces');
    assert.equal(listed[0].partial, true, 'marked partial');
    assert.match(await page.locator('#traces li').first().textContent(), /partial/);
    const kept = await (await rig.panel.api('traces/' + trace.id + '.csv')).text();
    assert.match(kept, /# partial: .*link lost/);

    rig.sim = await Simulator.start(null, rig.folder, rig.sim.serialPort, ['--realtime']);
    await waitForPage(rig, page, () => document.getElementById('instrument').dataset.answering === 'true',
                      'the panel finding the simulator again');
    await sweepFromPage(page, '14M', '14.35M', 11);
    await waitForPage(rig, page, () => window.panel.state.traces.size === 2 && !window.panel.state.running, 'a sweep after the return');
  });

  test('two pages see one sweep; foreign pages and large uploads are refused', async t => {
    const rig = await startRig(t);
    const first = await openPanel(rig, t);
    const second = await openPanel(rig, t);
    await sweepFromPage(first, '7M', '7.2M', 31);
    for (const page of [first, second])
      await waitForPage(rig, page, () => [...window.panel.state.traces.values()].some(t => t.points.size === 31) && !window.panel.state.running,
                        'the sweep on both pages');
    const readings = async page => (await traces(page))[0].points.map(p => [p.hz, p.r, p.x, p.uncorrected]);
    assert.deepEqual(await readings(first), await readings(second), 'both pages hold the same readings');

    // Repeated readings: their spread is a band around the SWR, as the program reckons it.
    await first.fill('#repeat', '3');
    await first.fill('#points', '11');
    await first.click('#sweep');
    await waitForPage(rig, first, () => window.panel.state.traces.size === 2 && !window.panel.state.running &&
                                        [...window.panel.state.traces.values()].every(t => t.points.size) &&
                                        plot.bands.length === 1, 'the band of the spread');
    const repeated = (await rig.panel.json('traces'))[1];
    const spread = (await rig.panel.json('traces/' + repeated.id + '/spread')).points;
    const points = JSON.parse(await (await rig.panel.api('traces/' + repeated.id + '.json')).text()).points;
    assert.equal(spread.length, 11);
    assert.ok(points.some(p => p.gamma_mag_single_sd > 0), 'a spread from three readings');
    spread.forEach((s, i) => {
      assert.equal(s.hz, points[i].hz);
      assert.ok(s.swr_low <= points[i].swr && points[i].swr <= s.swr_high, JSON.stringify([s, points[i].swr]));
      assert.equal(s.swr_low < s.swr_high, points[i].gamma_mag_single_sd > 0);
    });

    const refused = [
      { headers: { Origin: 'http://attacker.example' }, why: /own page/ },
      { headers: { Origin: 'null' }, why: /own page/ },
      { headers: { Host: 'attacker.example:' + new URL(rig.panel.url).port }, why: /answers only requests for/ },
    ];
    for (const { headers, why } of refused) {
      const answer = await request(rig.panel.url, 'POST', '/api/sweep', headers,
                                   JSON.stringify({ start_hz: 7e6, stop_hz: 8e6, points: 11 }));
      assert.equal(answer.status, 403, JSON.stringify(headers));
      assert.match(answer.body, why);
    }
    assert.equal((await rig.panel.json('traces')).length, 2, 'nothing was swept for them');

    const before = rig.panel.residentKb();
    const big = await request(rig.panel.url, 'POST', '/api/traces?name=big.s1p', { 'Content-Length': String(50 << 20) },
                              '! only the head of a 50 MB body\n');
    assert.equal(big.status, 413);
    assert.ok(rig.panel.residentKb() - before < 4096, 'memory stays flat');
  });
});

// A request as a script might send it, with the headers given (Host and Origin too).
function request(url, method, path, headers, body) {
  const { hostname, port } = new URL(url);
  const head = { Host: hostname + ':' + port, 'Content-Length': String(Buffer.byteLength(body)), ...headers };
  return new Promise((resolve, reject) => {
    const socket = netConnect(Number(port), hostname);
    let text = '';
    socket.on('data', chunk => { text += chunk; });
    socket.on('error', reject);
    socket.on('close', () => {
      const [status] = /^HTTP\/1\.1 (\d+)/.exec(text).slice(1);
      resolve({ status: Number(status), body: text.slice(text.indexOf('\r\n\r\n') + 4) });
    });
    socket.write(method + ' ' + path + ' HTTP/1.1\r\n' +
                 Object.entries({ ...head, Connection: 'close' }).map(([k, v]) => k + ': ' + v + '\r\n').join('') +
                 '\r\n' + body);
  });
}

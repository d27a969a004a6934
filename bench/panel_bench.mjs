// The panel's figures in Debian's chromium against qorax-sim (not a test): the page's
// size, its time to be ready, an idle page's CPU, a point's time from its event to the
// frame that draws it, and the frames of pan and zoom over ten 1,000-point traces.
//   node bench/panel_bench.mjs [--screenshot docs/images/panel.png]
// (after a host build and npm ci --prefix tests/browser; QORAX_SIM and QORAX_PROGRAM
// default to build/host/qorax-sim and build/host/qorax).
import { readFileSync } from 'node:fs';
import { setTimeout as sleep } from 'node:timers/promises';

const root = new URL('..', import.meta.url).pathname;
process.env.QORAX_SIM ??= root + 'build/host/qorax-sim';
process.env.QORAX_PROGRAM ??= root + 'build/host/qorax';
const { launchBrowser, scratchFolder } = await import('../tests/browser/harness.mjs');
const { Panel, Simulator, until } = await import('../tests/browser/panel_rig.mjs');
const screenshot = process.argv.includes('--screenshot') ? process.argv[process.argv.indexOf('--screenshot') + 1] : null;

const stats = values => {
  const sorted = [...values].sort((a, b) => a - b);
  const at = q => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return { n: sorted.length, median: at(0.5), p99: at(0.99), max: sorted[sorted.length - 1] };
};
const ms = value => value.toFixed(1) + ' ms';

// A sweep file of 1,000 points: a resonance that moves from trace to trace.
function sweepFile(n) {
  let text = '# Hz S RI R 50\n';
  for (let i = 0; i < 1000; i++) {
    const hz = 13e6 + i * 2e3;
    const x = (hz - (13.6e6 + n * 0.1e6)) / 2e4;
    const r = 50 + 10 * n;
    const [re, im] = [(r * r + x * x - 2500) / ((r + 50) ** 2 + x * x), (100 * x) / ((r + 50) ** 2 + x * x)];
    text += hz + ' ' + re + ' ' + im + '\n';
  }
  return text;
}

const folder = scratchFolder('panel-bench');
const sim = await Simulator.start(null, folder, 0, ['--realtime']);
const panel = await Panel.start(sim);
const browser = await launchBrowser();
try {
  const page = await browser.context.newPage();
  await page.setViewportSize({ width: 1280, height: 860 });

  let bytes = 0;
  for (const path of ['', 'panel.js', 'smith.js', 'panel.css', 'uPlot.js', 'uPlot.css'])
    bytes += (await (await fetch(panel.url + path)).arrayBuffer()).byteLength;
  console.log('page, scripts and styles: ' + bytes + ' bytes (' + (bytes / 1024).toFixed(1) + ' KiB)');

  await until(async () => (await panel.json('instrument')).answering, 'the instrument answering');
  if (screenshot) // a trace beside the one measured
    await panel.api('traces?name=dipole-long.s1p', { method: 'POST', body: readFileSync(root + 'docs/examples/dipole-long.s1p') });
  const asked = Date.now();
  await page.goto(panel.url);
  await page.waitForFunction(() => document.getElementById('instrument').dataset.answering === 'true' &&
                                   document.querySelectorAll('#bands button').length > 0, null, { polling: 'raf' });
  const ready = Date.now() - asked;
  const load = await page.evaluate(() => performance.getEntriesByType('navigation')[0].loadEventEnd);
  console.log('ready: load event ' + ms(load) + ', the instrument and the bands shown ' + ready + ' ms after the request');

  const cdp = await browser.context.newCDPSession(page);
  await cdp.send('Performance.enable');
  const busy = async () => (await cdp.send('Performance.getMetrics')).metrics.find(m => m.name === 'TaskDuration').value;
  const idleFrom = await busy();
  const idleSeconds = 20;
  await sleep(idleSeconds * 1000);
  console.log('idle page: ' + ((await busy() - idleFrom) / idleSeconds * 100).toFixed(3) + ' % of a core over ' +
              idleSeconds + ' s (the renderer\'s task time)');

  await page.evaluate(() => { window.panel.state.latencies.length = 0; });
  await page.fill('#points', '201');
  await page.click('#sweep');
  if (screenshot) {
    const measured = n => page.waitForFunction(n => window.panel.state.running &&
                                                    window.panel.state.traces.get(window.panel.state.running.trace).points.size >= n, n);
    await measured(60);
    const box = await page.locator('#chart .u-over').boundingBox();
    await page.mouse.click(box.x + box.width * 0.3, box.y + box.height / 2);
    await measured(130);
    await page.mouse.move(box.x + box.width * 0.55, box.y + box.height * 0.7);
    await page.screenshot({ path: screenshot });
    console.log('screenshot during the sweep: ' + screenshot);
  }
  await page.waitForFunction(() => !window.panel.state.running &&
                                   [...window.panel.state.traces.values()].some(t => t.points.size === 201));
  const latency = stats(await page.evaluate(() => window.panel.state.latencies));
  console.log('a point from its event to the frame that drew it (201 points): median ' + ms(latency.median) +
              ', 99th percentile ' + ms(latency.p99) + ', most ' + ms(latency.max));

  for (let n = 0; n < 10; n++)
    await panel.api('traces?name=bench-' + n + '.s1p', { method: 'POST', body: sweepFile(n) });
  await until(() => page.evaluate(() => [...window.panel.state.traces.values()].filter(t => t.points.size === 1000)
                                    .length === 10), 'ten traces');
  await page.evaluate(() => window.panel.changed({ traces: true }));
  await sleep(500);
  const frames = stats(await page.evaluate(async () => {
    const times = [];
    const chart = document.querySelector('#chart .u-over');
    const box = chart.getBoundingClientRect();
    for (let i = 0; i < 120; i++) {
      const start = performance.now();
      // Zoom in and out about a moving point, and pan sideways.
      chart.dispatchEvent(new WheelEvent('wheel', { clientX: box.left + box.width * (0.2 + 0.6 * (i % 30) / 30),
                                                    clientY: box.top + box.height / 2, bubbles: true, cancelable: true,
                                                    deltaY: i % 60 < 30 ? -120 : 120, deltaX: i % 10 === 0 ? 200 : 0 }));
      await new Promise(resolve => requestAnimationFrame(() => resolve()));
      times.push(performance.now() - start);
    }
    return times;
  }));
  console.log('pan and zoom over ten 1,000-point traces (' + frames.n + ' steps): frame median ' + ms(frames.median) +
              ', 99th percentile ' + ms(frames.p99) + ', most ' + ms(frames.max));
} finally {
  await browser.close();
  await panel.stop();
  await sim.stop();
}

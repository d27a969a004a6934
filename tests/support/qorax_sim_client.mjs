// qorax-sim from a test's own process, as the page's tests meet it: the process and its
// view, its state, and waits in the board's virtual time. A simulator started with --hold
// runs only as far as the waits let it (POST /clock?until=...), so a test starved of the
// CPU sees no more of the instrument's time pass than it asked for; a free-running one is
// only waited on for what stays true once it came. Wall-clock limits only guard against a
// hang and are generous: a sanitizer build on two busy cores runs some ten times slower
// than a fast machine.
import { spawn } from 'node:child_process';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { setTimeout as sleep } from 'node:timers/promises';

export const HANG_GUARD_MS = 300000;
// qorax's --timeout against a simulator left to run freely, whose replies a starved host may
// hold up for many seconds: a hang guard (below HANG_GUARD_MS), not a judgement.
export const QORAX_TIMEOUT = ['--timeout', '120'];
const POLL_MS = 50;
// How often a wait for the held clock to reach its instant asks.
const CLOCK_POLL_MS = 2;
// The virtual time a held clock runs between two looks at the instrument.
export const STEP_S = 0.1;

export function scratchFolder(name) {
  return mkdtempSync(join(tmpdir(), 'qorax-page-' + name + '-'));
}

// Starts `sim` with the view on `port` (0: a free one) and resolves once it is there.
export function startSimulator(sim, args, port = 0) {
  const child = spawn(sim, ['--serial', 'none', '--view', 'http:' + port, ...args],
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

// What the view's /state says about the instrument at `url`.
export async function simState(url) {
  return (await fetch(new URL('state', url))).json();
}

// Virtual seconds since power-on of the instrument at `url`.
export async function virtualTime(url) {
  return (await simState(url)).time;
}

// Lets the held clock run to `instant` (virtual seconds since power-on); resolves with the
// virtual time once it stands there.
export async function runTo(url, instant) {
  const answer = await fetch(new URL('clock?until=' + instant.toFixed(6), url), { method: 'POST' });
  if (!answer.ok)
    throw new Error('the clock refused ' + instant + ' s: ' + await answer.text());
  const guard = Date.now() + HANG_GUARD_MS;
  for (;;) {
    const state = await simState(url);
    if (state.held)
      return state.time;
    if (Date.now() > guard)
      throw new Error('the clock did not reach ' + instant + ' s: it stands at ' + state.time + ' s');
    await sleep(CLOCK_POLL_MS);
  }
}

// Waits until `condition()` resolves true; fails naming `what` once `seconds` of virtual
// time have passed without it (or the hang guard). A held clock runs `step` seconds
// between two looks; a free one only for conditions that stay true once they held.
export async function waitVirtualFor(url, condition, what, seconds, step = STEP_S) {
  const state = await simState(url);
  if (state.holdAt !== null) {
    let now = state.time;
    const end = now + seconds;
    while (!await condition()) {
      if (now >= end)
        throw new Error(what + ' did not come within ' + seconds + ' s of virtual time');
      now = await runTo(url, Math.min(now + step, end));
    }
    return;
  }
  const end = state.time + seconds;
  const guard = Date.now() + HANG_GUARD_MS;
  for (;;) {
    // Read before the condition: it failed only if it still did not hold after the end.
    const now = await virtualTime(url);
    if (await condition())
      return;
    if (now > end || Date.now() > guard)
      throw new Error(what + ' did not come within ' + seconds + ' s of virtual time');
    await sleep(POLL_MS);
  }
}

// Waits until `seconds` of virtual time have passed, however fast the host runs it; a
// held clock then stands there.
export async function waitVirtual(url, seconds) {
  const state = await simState(url);
  if (state.holdAt !== null)
    return void await runTo(url, state.time + seconds);
  const end = state.time + seconds;
  await waitVirtualFor(url, async () => await virtualTime(url) >= end, 'the end of ' + seconds + ' s', seconds + 1);
}

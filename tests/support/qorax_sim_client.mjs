// qorax-sim from a test's own process, as the page's tests meet it: the process and its
// view, its state, and waits in the board's virtual time. Wall-clock limits only guard
// against a hang and are generous: a sanitizer build on two busy cores runs some ten
// times slower than a fast machine.
import { spawn } from 'node:child_process';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { setTimeout as sleep } from 'node:timers/promises';

export const HANG_GUARD_MS = 1200000;
const POLL_MS = 50;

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

// Waits until `condition()` resolves true; fails naming `what` once `seconds` of virtual
// time have passed without it (or the hang guard).
export async function waitVirtualFor(url, condition, what, seconds) {
  const end = await virtualTime(url) + seconds;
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

// Waits until `seconds` of virtual time have passed, however fast the host runs it.
export async function waitVirtual(url, seconds) {
  const end = await virtualTime(url) + seconds;
  await waitVirtualFor(url, async () => await virtualTime(url) >= end, 'the end of ' + seconds + ' s', seconds + 1);
}

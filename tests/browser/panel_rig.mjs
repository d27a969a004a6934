// qorax serve against qorax-sim for the panel's tests: the simulator walked by a script to
// its remote-control window and left there, on a TCP serial port that a restart keeps,
// and the program's panel on a free port.
import { spawn } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { setTimeout as sleep } from 'node:timers/promises';
import { HANG_GUARD_MS, QORAX_TIMEOUT, scratchFolder } from '../support/qorax_sim_client.mjs';

export const SIM = process.env.QORAX_SIM;
export const PROGRAM = process.env.QORAX_PROGRAM;
if (!SIM || !PROGRAM)
  throw new Error('QORAX_SIM and QORAX_PROGRAM must name qorax-sim and qorax');
export const VERSION = 'AA-170 201';
const ROUTE = new URL('../sim/to_remote_control.txt', import.meta.url);

// Resolves with the first line matching `pattern` (its match), rejects when the process ends first.
function announced(child, pattern, what) {
  let stderr = '';
  child.stderr.on('data', chunk => { stderr += chunk; });
  return new Promise((resolve, reject) => {
    createInterface({ input: child.stdout }).on('line', line => {
      const found = pattern.exec(line);
      if (found)
        resolve(found);
    });
    child.on('exit', code => reject(new Error(what + ' ended with ' + code + ': ' + stderr)));
  });
}

function ended(child) {
  return new Promise(resolve => {
    if (child.exitCode !== null || child.signalCode !== null)
      resolve({ code: child.exitCode, signal: child.signalCode });
    else
      child.on('exit', (code, signal) => resolve({ code, signal }));
  });
}

export class Simulator {
  // `load` null: the default antenna. `serialPort` 0 picks a free one; a restart passes
  // the one it had.
  static async start(load, folder, serialPort = 0, extra = []) {
    const script = join(folder, 'to_remote_control_and_stay.txt');
    writeFileSync(script, readFileSync(ROUTE, 'utf8') + '\nwait forever\n');
    const child = spawn(SIM, ['--script', script, '--touch-cal', 'auto', '--state', join(folder, 'state'),
                              '--frontend', 'ideal', ...(load ? ['--load', load] : []), '--serial', 'tcp:' + serialPort, '--view', 'http:0', ...extra],
                        { stdio: ['ignore', 'pipe', 'pipe'] });
    const serial = announced(child, /^serial: tcp 127\.0\.0\.1:(\d+)$/, 'qorax-sim');
    const view = announced(child, /^view: (http:\/\/127\.0\.0\.1:\d+\/)$/, 'qorax-sim');
    const sim = new Simulator();
    sim.child = child;
    sim.serialPort = Number((await serial)[1]);
    sim.url = (await view)[1];
    return sim;
  }

  async stop() {
    if (this.child.exitCode === null && this.child.signalCode === null)
      this.child.kill('SIGKILL');
    return ended(this.child);
  }

  async serialLog() {
    return (await (await fetch(new URL('serial?from=0', this.url))).json()).lines;
  }

}

export class Panel {
  static async start(sim, args = []) {
    const child = spawn(PROGRAM, ['--port', 'tcp:127.0.0.1:' + sim.serialPort, ...QORAX_TIMEOUT, 'serve', '--listen', '127.0.0.1:0',
                                  ...args], { stdio: ['ignore', 'pipe', 'pipe'] });
    const panel = new Panel();
    panel.child = child;
    panel.firstLine = new Promise(resolve => createInterface({ input: child.stdout }).once('line', resolve));
    panel.url = (await announced(child, /^panel: (http:\/\/127\.0\.0\.1:\d+\/)$/, 'qorax serve'))[1];
    return panel;
  }

  // Ctrl-C; its exit status.
  async interrupt() {
    this.child.kill('SIGINT');
    return (await ended(this.child)).code;
  }

  async stop() {
    if (this.child.exitCode === null && this.child.signalCode === null)
      this.child.kill('SIGKILL');
    await ended(this.child);
  }

  api(path, options) {
    return fetch(new URL('api/' + path, this.url), options);
  }

  async json(path) {
    const response = await this.api(path);
    if (!response.ok)
      throw new Error(path + ': ' + response.status + ' ' + await response.text());
    return response.json();
  }

  // Kilobytes of memory the program holds.
  residentKb() {
    return Number(/VmRSS:\s+(\d+)/.exec(readFileSync('/proc/' + this.child.pid + '/status', 'utf8'))[1]);
  }
}

// The simulator and the panel against it, stopped when the test ends.
export async function startRig(t, load = null, simArgs = []) {
  const folder = scratchFolder('panel');
  const sim = await Simulator.start(load, folder, 0, simArgs);
  const panel = await Panel.start(sim);
  const rig = { folder, sim, panel, load };
  t.after(async () => { await panel.stop(); await rig.sim.stop(); });
  return rig;
}

// Waits until `condition()` resolves true: an event of the program's, which paces itself
// by the wall clock; guarded against a hang only.
export async function until(condition, what) {
  for (const guard = Date.now() + HANG_GUARD_MS; !(await condition()); await sleep(50))
    if (Date.now() > guard)
      throw new Error(what + ' did not come');
}

// `qorax ARGS` run to its end: its status and output.
export function runProgram(args, options = {}) {
  const child = spawn(PROGRAM, args, { stdio: ['ignore', 'pipe', 'pipe'], ...options });
  let stdout = '';
  let stderr = '';
  child.stdout.on('data', chunk => { stdout += chunk; });
  child.stderr.on('data', chunk => { stderr += chunk; });
  return new Promise(resolve => child.on('exit', code => resolve({ code, stdout, stderr })));
}

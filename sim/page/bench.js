'use strict';
// The bench beside the screen. Everything it changes goes through the same HTTP requests a
// program would make; the simulator applies them between slices of virtual time.

const STANDARDS = [
  ['0 Ω', 'r:0'], ['5 Ω', 'r:5'], ['10 Ω', 'r:10'], ['50 Ω', 'r:50'], ['300 Ω', 'r:300'],
  ['333 Ω', 'r:333'], ['500 Ω', 'r:500'], ['99999 Ω', 'r:99999'], ['open', 'open'],
];
const PANEL = { width: 320, height: 240 };
const $ = id => document.getElementById(id);
const screen = $('screen');

let run = null;         // the simulator run the page shows; another one means it was restarted
let nextLine = 0;       // the serial line to ask for next: the oldest one that may still grow
let growing = {};       // by direction, the number of its last line seen, not ended yet
let reachable = true;
let fileNames = '';
// Bench changes started or answered; a state asked for before the last of them may be
// older than the change and is not shown, lest it undo the user's choice for a moment.
let changes = 0;
let pending = 0;

function post(path, query) {
  return fetch(path + '?' + query, { method: 'POST' }).then(async answer => {
    if (!answer.ok)
      throw new Error((await answer.text()).trim() || answer.statusText);
  });
}

function change(path, query) {
  changes++;
  pending++;
  return post(path, query).finally(() => { changes++; pending--; });
}

// --- the screen --------------------------------------------------------------------------

// The largest whole number of device pixels per panel pixel that fits beside the bench.
function fitScreen() {
  const ratio = window.devicePixelRatio || 1;
  const bezel = $('bezel');
  const room = $('instrument').clientWidth - (bezel.offsetWidth - screen.offsetWidth);
  const tall = window.innerHeight - 90;
  const scale = Math.max(1, Math.floor(Math.min(room * ratio / PANEL.width, tall * ratio / PANEL.height)));
  screen.style.width = scale * PANEL.width / ratio + 'px';
  screen.style.height = scale * PANEL.height / ratio + 'px';
}

function panelPoint(e) {
  const r = screen.getBoundingClientRect();
  const x = Math.floor((e.clientX - r.left) * PANEL.width / r.width);
  const y = Math.floor((e.clientY - r.top) * PANEL.height / r.height);
  return { x: Math.min(PANEL.width - 1, Math.max(0, x)), y: Math.min(PANEL.height - 1, Math.max(0, y)) };
}

// Touches go one after the other, so that a lift never overtakes the press before it;
// of several moves still waiting only the last is sent.
const touches = [];
let touching = false;
function touch(query, isMove) {
  const last = touches[touches.length - 1];
  if (isMove && last && last.isMove)
    last.query = query;
  else
    touches.push({ query, isMove });
  if (!touching)
    sendTouches();
}
async function sendTouches() {
  touching = true;
  while (touches.length) {
    const { query } = touches.shift();
    await post('touch', query).catch(() => {});
  }
  touching = false;
}

let pointer = null;
screen.addEventListener('pointerdown', e => {
  if (pointer !== null || e.button > 0)
    return;
  e.preventDefault();
  pointer = e.pointerId;
  screen.setPointerCapture(e.pointerId);
  const p = panelPoint(e);
  touch('x=' + p.x + '&y=' + p.y, false);
});
screen.addEventListener('pointermove', e => {
  if (e.pointerId !== pointer)
    return;
  const p = panelPoint(e);
  touch('x=' + p.x + '&y=' + p.y, true);
});
for (const type of ['pointerup', 'pointercancel'])
  screen.addEventListener(type, e => {
    if (e.pointerId !== pointer)
      return;
    pointer = null;
    touch('up', false);
  });
screen.addEventListener('contextmenu', e => e.preventDefault());

function refreshScreen() {
  const next = new Image();
  next.onload = () => { screen.src = next.src; setTimeout(refreshScreen, 200); };
  next.onerror = () => setTimeout(refreshScreen, 1000);
  next.src = 'screen.png?t=' + Date.now();
}

// --- the bench ---------------------------------------------------------------------------

function loadButton(label, spec, parent) {
  const button = document.createElement('button');
  button.type = 'button';
  button.textContent = label;
  button.dataset.spec = spec;
  button.addEventListener('click', () => connect(spec));
  parent.appendChild(button);
}

function connect(spec) {
  return change('load', 'spec=' + encodeURIComponent(spec))
    .then(() => { $('load-error').textContent = ''; return poll(); })
    .catch(e => { $('load-error').textContent = e.message; });
}

function showFiles(names) {
  if (names.join('\n') === fileNames)
    return;
  fileNames = names.join('\n');
  $('files').replaceChildren();
  for (const name of names)
    loadButton(name, 's1p:' + name, $('files'));
}

function showState(state) {
  if (!document.querySelector('#standards button[data-antenna]')) {
    loadButton('antenna', state.defaultLoad, $('standards'));
    $('standards').lastChild.dataset.antenna = '';
  }
  $('clock').textContent = state.time.toFixed(3) + ' s';
  $('load').textContent = state.load;
  $('notice').textContent = state.notice;
  showFiles(state.loads);
  for (const button of document.querySelectorAll('#standards button, #files button')) {
    const spec = button.dataset.spec;
    const on = spec.startsWith('s1p:') ? state.load.startsWith('s1p:') && state.load.endsWith('/' + spec.slice(4))
                                       : state.load === spec;
    button.classList.toggle('on', on);
  }
  for (const radio of document.querySelectorAll('#jumper input')) {
    radio.checked = radio.value === state.jumper;
    radio.parentElement.classList.toggle('on', radio.checked);
  }
}

function showReachable(ok, running) {
  const banner = $('banner');
  if (!ok)
    banner.textContent = 'The simulator has stopped: nothing answers at ' + location.host +
                         '. The page comes back by itself when it runs again.';
  else if (!running)
    banner.textContent = 'The firmware is not running.';
  banner.hidden = ok && running;
  document.body.classList.toggle('stopped', !ok);
}

// --- the serial line ---------------------------------------------------------------------

function showLines(lines) {
  const terminal = $('terminal');
  const atBottom = terminal.scrollHeight - terminal.scrollTop - terminal.clientHeight < 4;
  // A line forgotten with the oldest ones grows no more.
  for (const from in growing)
    if (lines.length && growing[from] < lines[0].n)
      delete growing[from];
  for (const line of lines) {
    let row = terminal.querySelector('[data-n="' + line.n + '"]');
    if (!row) {
      row = document.createElement('div');
      row.dataset.n = line.n;
      row.className = line.from;
      const stamp = document.createElement('span');
      stamp.className = 't';
      stamp.textContent = line.t.toFixed(3) + (line.from === 'host' ? ' →' : ' ←');
      row.append(stamp, document.createElement('span'));
      terminal.appendChild(row);
    }
    row.lastChild.textContent = line.text;
    if (!line.ended)
      growing[line.from] = line.n;
    else if (growing[line.from] === line.n)
      delete growing[line.from];
    nextLine = line.n + 1;
  }
  // Each direction builds its own lines, so the other's may have begun after one still growing.
  nextLine = Math.min(nextLine, ...Object.values(growing));
  while (terminal.childElementCount > 1000)
    terminal.firstChild.remove();
  if (atBottom)
    terminal.scrollTop = terminal.scrollHeight;
}

async function poll() {
  const asked = changes;
  try {
    const state = await (await fetch('state')).json();
    if (state.run !== run) {
      run = state.run;
      nextLine = 0;
      growing = {};
      $('terminal').replaceChildren();
      fileNames = '';
    }
    const serial = await (await fetch('serial?from=' + nextLine)).json();
    if (serial.run === run)
      showLines(serial.lines);
    if (asked === changes && !pending)
      showState(state);
    reachable = true;
    showReachable(true, state.running);
  } catch (e) {
    reachable = false;
    showReachable(false, false);
  }
}

async function pollForever() {
  await poll();
  setTimeout(pollForever, reachable ? 250 : 1000);
}

$('load-form').addEventListener('submit', e => {
  e.preventDefault();
  const spec = $('spec').value.trim();
  if (spec)
    connect(spec);
});
$('send-form').addEventListener('submit', e => {
  e.preventDefault();
  change('serial', 'line=' + encodeURIComponent($('line').value))
    .then(() => { $('line').value = ''; $('send-error').textContent = ''; return poll(); })
    .catch(err => { $('send-error').textContent = err.message; });
});
for (const radio of document.querySelectorAll('#jumper input'))
  radio.addEventListener('change', () => change('jumper', 'pos=' + radio.value).then(poll)
    .catch(e => { $('load-error').textContent = e.message; }));

for (const [label, spec] of STANDARDS)
  loadButton(label, spec, $('standards'));
fitScreen();
pollForever();
window.addEventListener('resize', fitScreen);
setTimeout(refreshScreen, 200);

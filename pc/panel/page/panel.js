// The panel's page: the sweep's controls, the charts drawn point by point from the
// server's events, markers, traces, the band report and the tuning trend. Every figure
// of a reading, report or distance to fault comes from the program; the page only draws.
'use strict';

const COLOURS = ['#1f77b4', '#d62728', '#2ca02c', '#9467bd', '#ff7f0e', '#8c564b', '#e377c2', '#7f7f7f'];
const MARKER_COLOURS = ['#000', '#c0c', '#08a', '#a60'];
const MOST_MARKERS = 4;
// SWR and return loss above these are drawn at the chart's edge, marked.
const SWR_TOP = 10;
const RL_TOP = 50;
const UNCORRECTED_WHY = 'outside the calibration grid (0.1 to 55 MHz, 143 to 148 MHz): ' +
  'the instrument corrected none of these readings';
const CHART_KINDS = {
  swr: { label: 'SWR' }, rl: { label: 'return loss dB' }, rx: { label: 'R, X Ω' }, z: { label: '|Z| Ω, phase °' },
};

const $ = id => document.getElementById(id);

const state = {
  traces: new Map(), // id -> trace
  selected: null,
  chart: 'swr',
  markers: [], // { hz }
  running: null, // the sweep under way: the server's description, and readings received
  answering: false,
  trend: [],
  bands: [],
  latencies: [], // ms from a point's event to the frame that drew it
};

// ---------------------------------------------------------------- the server

async function api(path, options = {}) {
  const response = await fetch('/api/' + path, options);
  if (!response.ok)
    throw new Error((await response.text()).trim() || response.statusText);
  return response;
}

function parseFrequency(text) {
  const found = /^\s*(\d+(?:\.\d*)?|\.\d+)\s*([kMG]?)\s*(?:hz)?\s*$/i.exec(text);
  if (!found)
    return null;
  const unit = { '': 1, k: 1e3, m: 1e6, g: 1e9 }[found[2].toLowerCase()];
  return Number(found[1]) * unit;
}

function mhz(hz, digits = 6) { return (hz / 1e6).toFixed(digits); }
function fixed(value, digits) { return value === null || value === undefined ? '∞' : value.toFixed(digits); }

function say(text) { $('message').textContent = text || ''; }

// ---------------------------------------------------------------- traces

function newTrace(info) {
  const trace = {
    id: info.id, name: info.name, colour: COLOURS[(info.id - 1) % COLOURS.length], shown: true,
    partial: info.partial, measuring: info.measuring, points: new Map(), sorted: [], dirty: false,
  };
  state.traces.set(info.id, trace);
  if (state.selected === null || info.measuring)
    state.selected = info.id;
  return trace;
}

function sorted(trace) {
  if (trace.dirty) {
    trace.sorted = [...trace.points.values()].sort((a, b) => a.hz - b.hz);
    trace.dirty = false;
  }
  return trace.sorted;
}

function putPoint(trace, point) {
  trace.points.set(Math.round(point.hz), point);
  trace.dirty = true;
}

async function loadTrace(trace) {
  const sweep = await (await api('traces/' + trace.id + '.json')).json();
  for (const point of sweep.points)
    putPoint(trace, point);
  trace.partial = sweep.partial;
}

// One at a time, and once more when asked meanwhile: a late answer to an early one must not
// undo what a later event said.
let syncing = null;
let syncAgain = false;

function syncTraces() {
  if (syncing) {
    syncAgain = true;
    return syncing;
  }
  syncing = (async () => {
    do {
      syncAgain = false;
      await syncOnce();
    } while (syncAgain);
  })().finally(() => { syncing = null; });
  return syncing;
}

async function syncOnce() {
  const list = await (await api('traces')).json();
  const listed = new Set(list.map(info => info.id));
  for (const id of [...state.traces.keys()])
    if (!listed.has(id))
      state.traces.delete(id);
  if (!state.traces.has(state.selected))
    state.selected = list.length ? list[list.length - 1].id : null;
  await Promise.all(list.map(async info => {
    let trace = state.traces.get(info.id);
    const known = trace && !trace.measuring && trace.points.size === info.points;
    if (!trace)
      trace = newTrace(info);
    trace.name = trace.name || info.name;
    trace.partial = info.partial;
    trace.measuring = info.measuring;
    if (!known)
      await loadTrace(trace);
  }));
  changed({ traces: true, loaded: true });
}

async function upload(file) {
  try {
    const response = await api('traces?name=' + encodeURIComponent(file.name),
                               { method: 'POST', body: await file.arrayBuffer() });
    const info = await response.json();
    say('');
    await syncTraces();
    state.selected = info.id;
    changed({ traces: true });
  } catch (error) {
    say(file.name + ': ' + error.message);
  }
}

function renderTraces() {
  const list = $('traces');
  list.replaceChildren();
  for (const trace of state.traces.values()) {
    const item = document.createElement('li');
    item.dataset.id = trace.id;
    item.classList.toggle('selected', trace.id === state.selected);
    const shown = document.createElement('input');
    shown.type = 'checkbox';
    shown.checked = trace.shown;
    shown.title = 'shown';
    shown.onchange = () => { trace.shown = shown.checked; changed({ traces: true }); };
    const swatch = document.createElement('span');
    swatch.className = 'swatch';
    swatch.style.background = trace.colour;
    const name = document.createElement('input');
    name.className = 'name';
    name.value = trace.name;
    name.title = 'the trace\'s name: type to rename';
    name.onchange = () => { trace.name = name.value; renderExports(); };
    const note = document.createElement('span');
    note.className = 'note';
    trace.note = note;
    renderNote(trace);
    const remove = document.createElement('button');
    remove.textContent = '×';
    remove.title = 'delete the trace';
    remove.disabled = trace.measuring;
    remove.onclick = async event => {
      event.stopPropagation();
      try {
        await api('traces/' + trace.id, { method: 'DELETE' });
        await syncTraces();
      } catch (error) {
        say(error.message);
      }
    };
    item.onclick = event => {
      if (event.target === item || event.target === swatch || event.target === note) {
        state.selected = trace.id;
        changed({ traces: true, report: true });
      }
    };
    item.append(shown, swatch, name, note, remove);
    list.append(item);
  }
}

function renderNote(trace) {
  if (trace.note)
    trace.note.textContent = trace.points.size + ' pts' + (trace.measuring ? ', measuring' : trace.partial ? ', partial' : '');
}

function fileName(trace, ending) {
  return (trace.name.replace(/[^\w.-]+/g, '_') || 'trace') + ending;
}

function renderExports() {
  const trace = state.traces.get(state.selected);
  const kind = state.chart === 'tdr' ? 'swr' : state.chart;
  for (const ending of ['s1p', 'csv', 'json', 'png', 'svg']) {
    const link = $('export-' + ending);
    if (!trace) {
      link.removeAttribute('href');
      continue;
    }
    link.href = '/api/traces/' + trace.id + '.' + ending + (ending === 'png' || ending === 'svg' ? '?kind=' + kind : '');
    link.download = fileName(trace, '.' + ending);
  }
}

// ---------------------------------------------------------------- charts

let plot = null;
let plotKind = null;
let plotSeries = []; // per uPlot series after x: { trace, quantity }
let zoomed = false;

function shownTraces() { return [...state.traces.values()].filter(t => t.shown && t.points.size); }

const QUANTITIES = {
  swr: [{ key: 'swr', scale: 'y', top: SWR_TOP }],
  rl: [{ key: 'return_loss_db', scale: 'y', top: RL_TOP }],
  rx: [{ key: 'r', scale: 'y' }, { key: 'x', scale: 'y', dash: [6, 4] }],
  z: [{ key: 'z_abs', scale: 'y' }, { key: 'phase', scale: 'phase', dash: [6, 4] }],
};

function quantity(point, q) {
  if (q.key === 'phase')
    return point.r === null || point.x === null ? null : Math.atan2(point.x, point.r) * 180 / Math.PI;
  const value = point[q.key];
  // Infinite SWR or return loss (null in the program's JSON) and values above the top are
  // drawn at the top.
  if (q.top !== undefined && (value === null || value > q.top))
    return q.top;
  return value;
}

function offChart(point, q) {
  return q.top !== undefined && (point[q.key] === null || point[q.key] > q.top);
}

// The SWR one spread of |Γ| either side of a repeated reading, as the program gives it.
function spreadOf(trace, point, q) {
  const spread = trace.spread && trace.spread.get(Math.round(point.hz));
  const value = spread ? spread[q.spread] : undefined;
  return value === null ? SWR_TOP : value === undefined ? undefined : Math.min(value, SWR_TOP);
}

function chartData() {
  const tables = [];
  for (const { trace, quantity: q } of plotSeries) {
    const points = sorted(trace);
    tables.push([points.map(p => p.hz / 1e6), points.map(p => q.spread ? spreadOf(trace, p, q) : quantity(p, q))]);
  }
  if (!tables.length)
    return [[]];
  return uPlot.join(tables);
}

function chartSize() {
  const box = $('chart');
  const width = Math.max(280, box.clientWidth);
  return { width, height: Math.round(Math.min(480, Math.max(260, width * 0.55))) };
}

function buildPlot() {
  if (plot) {
    plot.destroy();
    plot = null;
  }
  plotKind = state.chart;
  plotSeries = [];
  const series = [{ label: 'MHz', value: (u, v) => v === null || v === undefined ? '' : v.toFixed(6) }];
  for (const trace of shownTraces())
    for (const q of QUANTITIES[plotKind]) {
      plotSeries.push({ trace, quantity: q });
      series.push({ label: trace.name + (QUANTITIES[plotKind].length > 1 ? ' ' + q.key.replace('_abs', '') : ''),
                    stroke: trace.colour, width: trace.id === state.selected ? 2 : 1.4, dash: q.dash,
                    scale: q.scale, spanGaps: true, points: { show: false } });
    }
  // The spread of repeated readings, a band around the SWR.
  const bands = [];
  if (plotKind === 'swr')
    for (const trace of shownTraces())
      if (trace.spread) {
        for (const key of ['swr_high', 'swr_low']) {
          plotSeries.push({ trace, quantity: { spread: key, scale: 'y' } });
          series.push({ label: trace.name + ' ' + key, stroke: trace.colour + '60', width: 0.5, scale: 'y',
                        spanGaps: true, points: { show: false } });
        }
        bands.push({ series: [series.length - 2, series.length - 1], fill: trace.colour + '30' });
      }
  const top = QUANTITIES[plotKind][0].top;
  const scales = {
    // The whole span of a sweep under way from its first point on.
    x: { time: false, range: (u, min, max) => {
      const running = state.running;
      if (running && !zoomed && min !== null)
        return [Math.min(min, running.start_hz / 1e6), Math.max(max, running.stop_hz / 1e6)];
      return min === null || min === max ? [(min || 0) - 0.5, (max || 1) + 0.5] : [min, max];
    } },
    // Scaled to what is shown; a clamped value sits on the top edge.
    y: plotKind === 'swr' ? { range: (u, min, max) => [1, Math.min(top, Math.max(1.5, max === null ? 2 : max * 1.05))] }
                          : { auto: true },
    phase: { range: [-90, 90] },
  };
  const axes = [{ label: 'MHz' }, { label: CHART_KINDS[plotKind].label, size: 60 }];
  if (plotKind === 'z')
    axes.push({ scale: 'phase', side: 1, label: 'phase °', grid: { show: false } });
  plot = new uPlot({
    ...chartSize(), series, scales, axes, bands,
    legend: { show: false },
    cursor: { drag: { x: true, y: false }, points: { show: false } },
    hooks: {
      draw: [drawOverlay],
      setCursor: [showTooltip],
      setScale: [(u, key) => { if (key === 'x') zoomed = u.scales.x.min > u.data[0][0] || u.scales.x.max < u.data[0][u.data[0].length - 1]; }],
    },
  }, chartData(), $('chart'));
  $('chart').replaceChildren(plot.root);
  watchPointer(plot);
}

function refreshPlot() {
  if (!plot || plotKind !== state.chart)
    return buildPlot();
  plot.setData(chartData(), !zoomed);
}

// Markers, the lowest SWR, clamped and uncorrected readings, drawn over the chart.
function drawOverlay(u) {
  const ctx = u.ctx;
  const ratio = window.devicePixelRatio || 1;
  ctx.save();
  plotSeries.forEach(({ trace, quantity: q }) => {
    if (q.spread)
      return;
    const points = sorted(trace);
    ctx.strokeStyle = trace.colour;
    ctx.fillStyle = trace.colour;
    ctx.lineWidth = ratio;
    for (const p of points) {
      const x = u.valToPos(p.hz / 1e6, 'x', true);
      const y = u.valToPos(quantity(p, q), q.scale, true);
      if (!Number.isFinite(x) || !Number.isFinite(y) || x < u.bbox.left || x > u.bbox.left + u.bbox.width)
        continue;
      if (offChart(p, q)) {
        // A triangle on the edge: the value lies above it.
        ctx.beginPath();
        ctx.moveTo(x, y - 4 * ratio);
        ctx.lineTo(x - 4 * ratio, y + 3 * ratio);
        ctx.lineTo(x + 4 * ratio, y + 3 * ratio);
        ctx.fill();
      }
      if (p.uncorrected) {
        ctx.beginPath();
        ctx.arc(x, y, 3 * ratio, 0, 2 * Math.PI);
        ctx.fillStyle = '#fff';
        ctx.fill();
        ctx.stroke();
        ctx.fillStyle = trace.colour;
      }
    }
  });
  const selected = state.traces.get(state.selected);
  if (selected && selected.shown) {
    ctx.font = (11 * ratio) + 'px system-ui, sans-serif';
    const top = u.bbox.top;
    const bottom = u.bbox.top + u.bbox.height;
    for (const marker of markerReadings(selected)) {
      const x = u.valToPos(marker.point.hz / 1e6, 'x', true);
      if (x < u.bbox.left || x > u.bbox.left + u.bbox.width)
        continue;
      ctx.strokeStyle = marker.colour;
      ctx.fillStyle = marker.colour;
      ctx.setLineDash(marker.label === 'min' ? [3 * ratio, 3 * ratio] : []);
      ctx.beginPath();
      ctx.moveTo(x, top);
      ctx.lineTo(x, bottom);
      ctx.stroke();
      ctx.setLineDash([]);
      ctx.fillText(marker.label, x + 3 * ratio, top + 12 * ratio);
    }
  }
  ctx.restore();
}

function showTooltip(u) {
  const tip = $('tooltip');
  const trace = state.traces.get(state.selected);
  const idx = u.cursor.idx;
  if (!trace || idx === null || idx === undefined || u.cursor.left < 0) {
    tip.hidden = true;
    return;
  }
  const point = trace.points.get(Math.round(u.data[0][idx] * 1e6));
  if (!point || !point.uncorrected) {
    tip.hidden = true;
    return;
  }
  const box = u.over.getBoundingClientRect();
  const parent = $('chart').parentElement.getBoundingClientRect();
  tip.textContent = mhz(point.hz) + ' MHz: ' + UNCORRECTED_WHY;
  tip.style.left = (box.left - parent.left + u.cursor.left + 12) + 'px';
  tip.style.top = (box.top - parent.top + u.cursor.top + 12) + 'px';
  tip.hidden = false;
}

// The point of the trace nearest a frequency.
function nearestPoint(trace, hz) {
  const points = sorted(trace);
  let best = null;
  for (const p of points)
    if (!best || Math.abs(p.hz - hz) < Math.abs(best.hz - hz))
      best = p;
  return best;
}

function lowestSwr(trace) {
  let best = null;
  for (const p of sorted(trace))
    if (p.swr !== null && (!best || p.swr < best.swr))
      best = p;
  return best;
}

function markerReadings(trace) {
  const readings = [];
  const low = lowestSwr(trace);
  if (low)
    readings.push({ label: 'min', colour: '#070', point: low });
  state.markers.forEach((marker, i) => {
    const point = nearestPoint(trace, marker.hz);
    if (point)
      readings.push({ label: 'M' + (i + 1), colour: MARKER_COLOURS[i], point, marker });
  });
  return readings;
}

function seriesElement(point) {
  if (point.x === null || point.x === 0)
    return '';
  const omega = 2 * Math.PI * point.hz;
  if (point.x > 0) {
    const henry = point.x / omega;
    return henry >= 1e-6 ? (henry * 1e6).toFixed(3) + ' µH' : (henry * 1e9).toFixed(2) + ' nH';
  }
  const farad = -1 / (omega * point.x);
  return farad >= 1e-9 ? (farad * 1e9).toFixed(3) + ' nF' : (farad * 1e12).toFixed(2) + ' pF';
}

function renderMarkers() {
  const body = $('markers').tBodies[0];
  body.replaceChildren();
  const trace = state.traces.get(state.selected);
  if (!trace)
    return;
  for (const { label, colour, point } of markerReadings(trace)) {
    const row = body.insertRow();
    row.dataset.marker = label;
    const cells = [label, mhz(point.hz), fixed(point.r, 2), fixed(point.x, 2), fixed(point.swr, 3),
                   fixed(point.return_loss_db, 2), fixed(point.z_abs, 2), seriesElement(point),
                   point.gamma_mag_single_sd > 0 ? '±' + point.gamma_mag_single_sd.toFixed(5) : ''];
    for (const text of cells)
      row.insertCell().textContent = text;
    row.cells[0].style.color = colour;
  }
}

function placeMarker(hz) {
  if (state.markers.length >= MOST_MARKERS)
    state.markers.shift();
  state.markers.push({ hz });
  changed({ markers: true });
}

function markerNear(u, cssX) {
  const trace = state.traces.get(state.selected);
  if (!trace)
    return null;
  let best = null;
  for (const reading of markerReadings(trace))
    if (reading.marker) {
      const distance = Math.abs(u.valToPos(reading.point.hz / 1e6, 'x') - cssX);
      if (distance < 10 && (!best || distance < best.distance))
        best = { marker: reading.marker, distance };
    }
  return best && best.marker;
}

// A click or tap places a marker; a press on one drags it along the trace. A press that
// grabs a marker keeps uPlot from starting its zoom.
function watchPointer(u) {
  let pressed = null;
  u.over.addEventListener('pointerdown', event => {
    const x = event.clientX - u.over.getBoundingClientRect().left;
    const marker = markerNear(u, x);
    pressed = { x, y: event.clientY, marker, moved: false };
    if (marker) {
      event.preventDefault();
      u.over.setPointerCapture(event.pointerId);
    }
  });
  u.over.addEventListener('pointermove', event => {
    if (!pressed)
      return;
    const x = event.clientX - u.over.getBoundingClientRect().left;
    pressed.moved = pressed.moved || Math.abs(x - pressed.x) > 4 || Math.abs(event.clientY - pressed.y) > 4;
    if (pressed.marker && pressed.moved) {
      const trace = state.traces.get(state.selected);
      const point = trace && nearestPoint(trace, u.posToVal(x, 'x') * 1e6);
      if (point && point.hz !== pressed.marker.hz) {
        pressed.marker.hz = point.hz;
        changed({ markers: true });
      }
    }
  });
  u.over.addEventListener('pointerup', event => {
    if (pressed && !pressed.moved) {
      const trace = state.traces.get(state.selected);
      if (event.altKey && pressed.marker) {
        state.markers.splice(state.markers.indexOf(pressed.marker), 1);
        changed({ markers: true });
      } else if (!pressed.marker && trace) {
        const point = nearestPoint(trace, u.posToVal(pressed.x, 'x') * 1e6);
        if (point)
          placeMarker(point.hz);
      }
    }
    pressed = null;
  });
  u.over.addEventListener('dblclick', () => { zoomed = false; refreshPlot(); });
  u.over.addEventListener('wheel', event => {
    // The wheel zooms about the pointer; sideways it pans.
    event.preventDefault();
    const { min, max } = u.scales.x;
    const at = u.posToVal(event.clientX - u.over.getBoundingClientRect().left, 'x');
    const sideways = Math.abs(event.deltaX) > Math.abs(event.deltaY);
    const shift = sideways ? (max - min) * event.deltaX / 1000 : 0;
    const factor = sideways ? 1 : Math.exp(event.deltaY / 500);
    zoomed = true;
    u.setScale('x', { min: at - (at - min) * factor + shift, max: at + (max - at) * factor + shift });
  }, { passive: false });
}

// ---------------------------------------------------------------- the Smith chart

function drawSmith() {
  const canvas = $('smith');
  const traces = shownTraces().map(trace => ({ colour: trace.colour, points: sorted(trace) }));
  const selected = state.traces.get(state.selected);
  Smith.draw(canvas, traces, selected && selected.shown ? markerReadings(selected) : []);
}

function watchSmith() {
  const canvas = $('smith');
  let dragging = null;
  const at = event => {
    const box = canvas.getBoundingClientRect();
    const trace = state.traces.get(state.selected);
    if (!trace)
      return null;
    const points = sorted(trace);
    const { index, distance } = Smith.nearest(canvas, points, event.clientX - box.left, event.clientY - box.top);
    return index < 0 ? null : { point: points[index], distance };
  };
  canvas.addEventListener('pointerdown', event => {
    const found = at(event);
    if (!found)
      return;
    const trace = state.traces.get(state.selected);
    dragging = state.markers.find(m => nearestPoint(trace, m.hz) === found.point) || null;
    if (!dragging && found.distance < 20)
      placeMarker(found.point.hz);
    canvas.setPointerCapture(event.pointerId);
  });
  canvas.addEventListener('pointermove', event => {
    const found = dragging && at(event);
    if (found && found.point.hz !== dragging.hz) {
      dragging.hz = found.point.hz;
      changed({ markers: true });
    }
  });
  canvas.addEventListener('pointerup', () => { dragging = null; });
}

// ---------------------------------------------------------------- distance to fault

async function renderTdr() {
  const trace = state.traces.get(state.selected);
  const body = $('tdr-peaks').tBodies[0];
  body.replaceChildren();
  if (!trace) {
    $('tdr-summary').textContent = 'no trace';
    return;
  }
  try {
    const response = await api('traces/' + trace.id + '/tdr?vf=' + encodeURIComponent($('vf').value));
    const tdr = await response.json();
    $('tdr-summary').textContent = trace.name + ': velocity factor ' + tdr.velocity_factor + ', resolution ' +
      tdr.resolution_m.toFixed(3) + ' m, range ' + tdr.range_m.toFixed(1) + ' m';
    for (const peak of tdr.peaks) {
      const row = body.insertRow();
      row.insertCell().textContent = peak.distance_m.toFixed(3);
      row.insertCell().textContent = peak.gamma.toFixed(3);
      const bar = document.createElement('span');
      bar.className = 'tdr-bar';
      bar.style.width = Math.round(peak.gamma * 200) + 'px';
      row.insertCell().append(bar);
    }
  } catch (error) {
    $('tdr-summary').textContent = trace.name + ': ' + error.message;
  }
}

// ---------------------------------------------------------------- the spread

const spreadAsked = new Set();

function askSpread(trace) {
  // While a sweep comes in, at most one a second a trace.
  if (spreadAsked.has(trace.id) || !sorted(trace).some(p => p.gamma_mag_single_sd > 0))
    return;
  spreadAsked.add(trace.id);
  setTimeout(async () => {
    try {
      const spread = await (await api('traces/' + trace.id + '/spread')).json();
      trace.spread = new Map(spread.points.map(p => [Math.round(p.hz), p]));
      changed({ traces: true });
    } catch (error) {
      // The trace went away meanwhile.
    }
    spreadAsked.delete(trace.id);
  }, state.running ? 1000 : 0);
}

// ---------------------------------------------------------------- the band report

let reportAsked = 0;
let reportTimer = null;

function askReport() {
  // While a sweep comes in, at most one report a second.
  if (reportTimer)
    return;
  reportTimer = setTimeout(() => { reportTimer = null; renderReport(); }, state.running ? 1000 : 0);
}

function bandwidth(entry, key) {
  if (entry[key + '_hz'] === undefined || entry[key + '_hz'] === null || entry[key + '_hz'] === 0)
    return '-';
  const beyond = (entry[key + '_beyond_sweep'] || []).length ? '>' : '';
  return beyond + (entry[key + '_hz'] / 1e3).toFixed(1) + ' kHz';
}

async function renderReport() {
  const trace = state.traces.get(state.selected);
  const asked = ++reportAsked;
  const body = $('report').tBodies[0];
  $('report-name').textContent = trace ? '(' + trace.name + ')' : '';
  if (!trace) {
    body.replaceChildren();
    return;
  }
  try {
    const report = await (await api('traces/' + trace.id + '/report')).json();
    if (asked !== reportAsked)
      return;
    body.replaceChildren();
    for (const entry of report.bands) {
      const row = body.insertRow();
      row.dataset.band = entry.name;
      const cells = [entry.name, mhz(entry.start_hz, 4) + ' - ' + mhz(entry.stop_hz, 4), fixed(entry.min_swr, 2),
                     mhz(entry.min_swr_hz, 4), bandwidth(entry, 'bw_swr2'), bandwidth(entry, 'bw_swr15'),
                     entry.resonances_hz.length ? entry.resonances_hz.map(hz => mhz(hz, 4)).join(' ') : '-'];
      for (const text of cells)
        row.insertCell().textContent = text;
    }
    $('report-message').textContent = report.bands.length ? '' : 'the sweep covers none of the plan\'s bands';
  } catch (error) {
    if (asked !== reportAsked)
      return;
    body.replaceChildren();
    $('report-message').textContent = error.message;
  }
}

// ---------------------------------------------------------------- the tuning trend

let trendPlot = null;

function renderTrend() {
  const body = $('trend').tBodies[0];
  body.replaceChildren();
  for (const pass of state.trend.slice(-10).reverse()) {
    const row = body.insertRow();
    for (const text of [String(pass.pass), pass.time.substring(11, 19), fixed(pass.min_swr, 2),
                        pass.min_swr_hz === undefined ? '-' : mhz(pass.min_swr_hz, 4)])
      row.insertCell().textContent = text;
  }
  const first = state.trend.length ? Date.parse(state.trend[0].time) : 0;
  const data = [state.trend.map(p => (Date.parse(p.time) - first) / 1000),
                state.trend.map(p => p.min_swr === undefined ? null : p.min_swr),
                state.trend.map(p => p.min_swr_hz === undefined ? null : p.min_swr_hz / 1e6)];
  if (!trendPlot) {
    const width = Math.max(260, $('trend-chart').clientWidth);
    trendPlot = new uPlot({
      width, height: 140, legend: { show: false }, cursor: { show: false },
      scales: { x: { time: false }, mhz: { auto: true } },
      series: [{}, { label: 'min SWR', stroke: '#2a6', width: 2, points: { show: true } },
               { label: 'MHz', stroke: '#36a', scale: 'mhz', dash: [4, 3], points: { show: true } }],
      axes: [{ label: 's' }, { label: 'min SWR', size: 50 }, { scale: 'mhz', side: 1, label: 'MHz', size: 70,
                                                              grid: { show: false } }],
    }, data, $('trend-chart'));
  } else
    trendPlot.setData(data);
}

// ---------------------------------------------------------------- the instrument and the sweep

function renderInstrument(info) {
  state.answering = info.answering;
  const box = $('instrument');
  box.dataset.answering = String(info.answering);
  const since = info.since ? new Date(info.since).toLocaleTimeString() : '';
  $('instrument-state').textContent = info.answering ? 'answering' : 'not answering';
  $('instrument-detail').textContent = info.port + (info.version ? ', ' + info.version : '') +
    (since ? ', since ' + since : '') + (info.answering || !info.why ? '' : ': ' + info.why);
  $('instrument-hint').hidden = info.answering;
  renderButtons();
}

function renderButtons() {
  $('sweep').disabled = !!state.running || !state.answering;
  $('continuous').disabled = !!state.running || !state.answering;
  $('stop').disabled = !state.running;
}

function renderProgress() {
  const running = state.running;
  const total = running ? running.points * running.repeat : 1;
  $('progress').max = total;
  $('progress').value = running ? Math.min(running.received, total) : 0;
  $('progress-text').textContent = running ? Math.min(running.received, total) + ' of ' + total +
    (running.continuous ? ', pass ' + running.pass : '') : '';
}

function sweepRange() {
  const first = parseFrequency($('first').value);
  const second = parseFrequency($('second').value);
  if (first === null || second === null)
    throw new Error('frequencies are Hz with k, M or G: 7.1M, 7100k');
  if ($('range-kind').value === 'centre')
    return { start: first - second / 2, stop: first + second / 2 };
  return { start: first, stop: second };
}

function setRange(start, stop) {
  if ($('range-kind').value === 'centre') {
    $('first').value = mhz((start + stop) / 2, 6).replace(/\.?0+$/, '') + 'M';
    $('second').value = ((stop - start) / 1e3).toFixed(3).replace(/\.?0+$/, '') + 'k';
  } else {
    $('first').value = mhz(start, 6).replace(/\.?0+$/, '') + 'M';
    $('second').value = mhz(stop, 6).replace(/\.?0+$/, '') + 'M';
  }
}

async function startSweep(continuous) {
  try {
    const { start, stop } = sweepRange();
    await api('sweep', {
      method: 'POST', headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ start_hz: Math.round(start), stop_hz: Math.round(stop), points: Number($('points').value),
                             repeat: Number($('repeat').value), continuous }),
    });
    say('');
  } catch (error) {
    say(error.message);
  }
}

async function loadBands() {
  const plan = await (await api('bands')).json();
  state.bands = plan.bands;
  const box = $('bands');
  box.replaceChildren();
  for (const band of plan.bands) {
    if (band.stop_hz < 100e3 || band.start_hz > 160e6)
      continue;
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = band.name;
    button.title = mhz(band.start_hz, 3) + ' - ' + mhz(band.stop_hz, 3) + ' MHz';
    button.onclick = () => {
      // The band and a quarter of its width either side.
      const margin = Math.max(10e3, (band.stop_hz - band.start_hz) / 4);
      setRange(Math.max(100e3, band.start_hz - margin), Math.min(160e6, band.stop_hz + margin));
    };
    box.append(button);
  }
}

// ---------------------------------------------------------------- drawing, once a frame

const pending = { traces: false, markers: false, report: false, data: false, loaded: false };
let frameAsked = false;
let undrawn = []; // arrival times of points not yet drawn

function changed(what) {
  Object.assign(pending, what);
  if (!frameAsked) {
    frameAsked = true;
    requestAnimationFrame(frame);
  }
}

function frame() {
  frameAsked = false;
  const kind = state.chart;
  if (pending.traces) {
    renderTraces();
    renderExports();
  }
  if (kind === 'smith')
    drawSmith();
  else if (kind !== 'tdr') {
    if (pending.traces || !plot || plotKind !== kind)
      buildPlot();
    else if (pending.data)
      refreshPlot();
    else if (pending.markers)
      plot.redraw(false);
  }
  if (pending.traces || pending.markers || pending.data)
    renderMarkers();
  if (pending.data && state.running && state.traces.has(state.running.trace))
    renderNote(state.traces.get(state.running.trace));
  if (pending.report || pending.traces)
    askReport();
  if (pending.data || pending.loaded)
    for (const trace of shownTraces())
      askSpread(trace);
  if (kind === 'tdr' && (pending.traces || pending.report))
    renderTdr();
  const now = performance.now();
  for (const arrived of undrawn)
    state.latencies.push(now - arrived);
  if (state.latencies.length > 5000)
    state.latencies.splice(0, state.latencies.length - 5000);
  undrawn = [];
  renderProgress();
  Object.assign(pending, { traces: false, markers: false, report: false, data: false, loaded: false });
}

// ---------------------------------------------------------------- the events

function listen() {
  const events = new EventSource('/api/events');
  events.onopen = () => resync().catch(error => say(error.message));
  events.addEventListener('instrument', event => renderInstrument(JSON.parse(event.data)));
  events.addEventListener('sweep', event => {
    const sweep = JSON.parse(event.data);
    state.running = { ...sweep, received: 0, pass: 1 };
    if (!state.traces.has(sweep.trace))
      newTrace({ id: sweep.trace, name: '', partial: true, measuring: true });
    state.selected = sweep.trace;
    renderButtons();
    syncTraces().catch(error => say(error.message));
  });
  events.addEventListener('point', event => {
    const point = JSON.parse(event.data);
    const trace = state.traces.get(point.trace);
    if (!trace)
      return;
    putPoint(trace, point);
    if (state.running && state.running.trace === point.trace)
      state.running.received++;
    undrawn.push(performance.now());
    changed({ data: true, report: trace.id === state.selected });
  });
  events.addEventListener('done', event => {
    const done = JSON.parse(event.data);
    state.trend.push(done);
    if (state.running && done.again) {
      state.running.pass = done.pass + 1;
      state.running.received = 0;
    }
    renderTrend();
    if (!done.again)
      finished(done.trace, false);
  });
  events.addEventListener('stopped', event => {
    const stopped = JSON.parse(event.data);
    say(stopped.message);
    finished(stopped.trace, stopped.partial);
  });
  events.addEventListener('traces', () => syncTraces().catch(error => say(error.message)));
  events.onerror = () => renderInstrument({ ...lastInstrument(), answering: false, why: 'the panel\'s server does not answer' });
}

function lastInstrument() {
  return { port: $('instrument-detail').textContent.split(',')[0] };
}

function finished(id, partial) {
  const trace = state.traces.get(id);
  if (trace) {
    trace.partial = partial;
    trace.measuring = false;
    renderNote(trace);
  }
  state.running = null;
  renderButtons();
  syncTraces().catch(error => say(error.message));
  changed({ report: true });
}

async function resync() {
  renderInstrument(await (await api('instrument')).json());
  const sweep = await (await api('sweep')).json();
  state.running = sweep ? { ...sweep, received: 0, pass: 1 } : null;
  renderButtons();
  await syncTraces();
}

// ---------------------------------------------------------------- start

function selectChart(kind) {
  state.chart = kind;
  for (const button of $('tabs').children)
    button.classList.toggle('active', button.dataset.chart === kind);
  $('chart').hidden = kind === 'smith' || kind === 'tdr';
  $('smith').hidden = kind !== 'smith';
  $('tdr').hidden = kind !== 'tdr';
  changed({ traces: true, report: true });
}

function start() {
  $('sweep-form').onsubmit = event => { event.preventDefault(); startSweep(false); };
  $('continuous').onclick = () => startSweep(true);
  $('stop').onclick = () => api('stop', { method: 'POST' }).catch(error => say(error.message));
  $('range-kind').onchange = () => {
    const before = $('range-kind').value === 'centre' ? 'edges' : 'centre';
    $('range-kind').value = before;
    let range = null;
    try {
      range = sweepRange();
    } catch (error) {
      // Left as typed.
    }
    $('range-kind').value = before === 'edges' ? 'centre' : 'edges';
    const centre = $('range-kind').value === 'centre';
    $('first-label').textContent = centre ? 'centre' : 'start';
    $('second-label').textContent = centre ? 'span' : 'stop';
    if (range)
      setRange(range.start, range.stop);
  };
  for (const button of $('tabs').children)
    button.onclick = () => selectChart(button.dataset.chart);
  $('vf').onchange = () => changed({ report: true });
  $('file').onchange = () => { for (const file of $('file').files) upload(file); $('file').value = ''; };
  const drop = $('drop');
  document.addEventListener('dragover', event => { event.preventDefault(); drop.classList.add('over'); });
  document.addEventListener('dragleave', () => drop.classList.remove('over'));
  document.addEventListener('drop', event => {
    event.preventDefault();
    drop.classList.remove('over');
    for (const file of event.dataTransfer.files)
      upload(file);
  });
  let width = window.innerWidth;
  window.addEventListener('resize', () => {
    if (Math.abs(window.innerWidth - width) < 20)
      return;
    width = window.innerWidth;
    if (plot)
      plot.setSize(chartSize());
    changed({ markers: true });
  });
  watchSmith();
  loadBands().catch(error => say(error.message));
  renderTrend();
  listen();
}

window.panel = { state, changed, selectChart, placeMarker };
start();

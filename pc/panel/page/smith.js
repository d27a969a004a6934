// The Smith chart on a canvas: the grid of constant resistance and reactance, labelled,
// and the traces as reflection (|Γ| and its phase, as the points come from the program).
'use strict';

const Smith = (() => {
  const RESISTANCES = [0.2, 0.5, 1, 2, 5];
  const REACTANCES = [0.2, 0.5, 1, 2, 5];

  function geometry(canvas) {
    const ratio = window.devicePixelRatio || 1;
    const size = canvas.clientWidth;
    if (canvas.width !== Math.round(size * ratio)) {
      canvas.width = Math.round(size * ratio);
      canvas.height = Math.round(size * ratio);
    }
    const radius = size / 2 - 22;
    return { ratio, size, radius, cx: size / 2, cy: size / 2 };
  }

  function toCanvas(g, re, im) {
    return [g.cx + re * g.radius, g.cy - im * g.radius];
  }

  function reflection(point) {
    const phase = point.gamma_phase_deg * Math.PI / 180;
    return [point.gamma_mag * Math.cos(phase), point.gamma_mag * Math.sin(phase)];
  }

  function grid(ctx, g) {
    ctx.save();
    ctx.beginPath();
    ctx.arc(g.cx, g.cy, g.radius, 0, 2 * Math.PI);
    ctx.fillStyle = '#fff';
    ctx.fill();
    ctx.strokeStyle = '#666';
    ctx.lineWidth = 1.2;
    ctx.stroke();
    ctx.clip();
    ctx.strokeStyle = '#ccd';
    ctx.lineWidth = 1;
    ctx.beginPath();
    ctx.moveTo(g.cx - g.radius, g.cy);
    ctx.lineTo(g.cx + g.radius, g.cy);
    ctx.stroke();
    // Constant r: centre r/(1+r) on the real axis, radius 1/(1+r) (normalised to the reference).
    for (const r of RESISTANCES) {
      ctx.beginPath();
      const [x, y] = toCanvas(g, r / (1 + r), 0);
      ctx.arc(x, y, g.radius / (1 + r), 0, 2 * Math.PI);
      ctx.stroke();
    }
    // Constant x: centre (1, 1/x), radius 1/|x|.
    for (const x of REACTANCES)
      for (const sign of [1, -1]) {
        ctx.beginPath();
        const [px, py] = toCanvas(g, 1, sign / x);
        ctx.arc(px, py, g.radius / x, 0, 2 * Math.PI);
        ctx.stroke();
      }
    ctx.restore();
    ctx.fillStyle = '#557';
    ctx.font = '11px system-ui, sans-serif';
    ctx.textAlign = 'center';
    ctx.textBaseline = 'bottom';
    for (const r of RESISTANCES) {
      const [x, y] = toCanvas(g, (r - 1) / (r + 1), 0);
      ctx.fillText(String(r), x + 9, y - 1);
    }
    ctx.fillText('0', g.cx - g.radius + 7, g.cy - 1);
    ctx.fillText('∞', g.cx + g.radius - 6, g.cy - 1);
    // Reactance labels where each arc meets the rim: Γ = (jx - 1)/(jx + 1).
    for (const x of REACTANCES)
      for (const sign of [1, -1]) {
        const xs = sign * x;
        const d = 1 + xs * xs;
        const re = (xs * xs - 1) / d;
        const im = 2 * xs / d;
        const [px, py] = toCanvas(g, re * 1.07, im * 1.07);
        ctx.textBaseline = 'middle';
        ctx.fillText((sign > 0 ? '+' : '−') + x + 'j', px, py);
      }
  }

  // traces: [{ colour, points }]; markers: [{ colour, label, point }].
  function draw(canvas, traces, markers) {
    const g = geometry(canvas);
    const ctx = canvas.getContext('2d');
    ctx.setTransform(g.ratio, 0, 0, g.ratio, 0, 0);
    ctx.clearRect(0, 0, g.size, g.size);
    grid(ctx, g);
    for (const trace of traces) {
      ctx.strokeStyle = trace.colour;
      ctx.lineWidth = 1.6;
      ctx.beginPath();
      trace.points.forEach((point, i) => {
        const [x, y] = toCanvas(g, ...reflection(point));
        if (i === 0)
          ctx.moveTo(x, y);
        else
          ctx.lineTo(x, y);
      });
      ctx.stroke();
      // Repeated readings: a ring of their spread in |Γ| around each.
      ctx.save();
      ctx.globalAlpha = 0.25;
      for (const point of trace.points)
        if (point.gamma_mag_single_sd > 0) {
          const [x, y] = toCanvas(g, ...reflection(point));
          ctx.beginPath();
          ctx.arc(x, y, Math.max(1, point.gamma_mag_single_sd * g.radius), 0, 2 * Math.PI);
          ctx.stroke();
        }
      ctx.restore();
      // Readings outside the calibration grid: hollow rings.
      ctx.fillStyle = '#fff';
      for (const point of trace.points)
        if (point.uncorrected) {
          const [x, y] = toCanvas(g, ...reflection(point));
          ctx.beginPath();
          ctx.arc(x, y, 3, 0, 2 * Math.PI);
          ctx.fill();
          ctx.stroke();
        }
    }
    for (const marker of markers) {
      const [x, y] = toCanvas(g, ...reflection(marker.point));
      ctx.fillStyle = marker.colour;
      ctx.beginPath();
      ctx.arc(x, y, 4.5, 0, 2 * Math.PI);
      ctx.fill();
      ctx.fillStyle = '#000';
      ctx.textAlign = 'left';
      ctx.textBaseline = 'bottom';
      ctx.fillText(marker.label, x + 5, y - 3);
    }
  }

  // The index of the point of `points` nearest the canvas position (CSS pixels).
  function nearest(canvas, points, cssX, cssY) {
    const g = geometry(canvas);
    let best = -1;
    let bestDistance = Infinity;
    points.forEach((point, i) => {
      const [x, y] = toCanvas(g, ...reflection(point));
      const d = (x - cssX) ** 2 + (y - cssY) ** 2;
      if (d < bestDistance) {
        bestDistance = d;
        best = i;
      }
    });
    return { index: best, distance: Math.sqrt(bestDistance) };
  }

  return { draw, nearest };
})();

// The office drawn on its 480 × 264 canvas: floor and walls, the desks with screens that follow
// their worker, the figures in depth order, their names, bubbles and task titles.
import { columns, desks, isWall, rows, tile, type Figure } from './office.ts';

export const officeWidth = columns * tile;
export const officeHeight = rows * tile;

const roleGlyphs: Record<string, string> = { queen: '♛', worker: '⚙', scout: '◎', guard: '⚔' };
const screens = {
  busy: { base: '#0a3320', glow: '#00ee66' },
  idle: { base: '#1a1a0a', glow: '#aa6600' },
  offline: { base: '#1a0505', glow: '#440000' },
};

// The colour with 50 taken from each channel, not below 0.
export function darker(hex: string): string {
  const n = parseInt(hex.slice(1), 16);
  const part = (shift: number) => Math.max(0, ((n >> shift) & 0xff) - 50).toString(16).padStart(2, '0');
  return `#${part(16)}${part(8)}${part(0)}`;
}

const cut = (s: string, n: number) => (s.length > n ? `${s.slice(0, n)}…` : s);

export function figureName(f: Figure): string {
  return f.machineId !== undefined ? `${roleGlyphs[f.role ?? ''] ?? ''}${f.machineId.slice(-6)}` : `#${f.number + 1}`;
}

function rect(g: CanvasRenderingContext2D, color: string, x: number, y: number, w: number, h: number) {
  g.fillStyle = color;
  g.fillRect(x, y, w, h);
}

function drawMap(g: CanvasRenderingContext2D) {
  for (let row = 0; row < rows; ++row)
    for (let col = 0; col < columns; ++col) {
      const x = col * tile;
      const y = row * tile;
      const wall = isWall({ col, row });
      rect(g, wall ? '#1c1c26' : '#17171f', x, y, tile, tile);
      const line = wall ? '#252532' : '#ffffff06';
      rect(g, line, x, y, tile, 1);
      rect(g, line, x, y, 1, tile);
    }
}

function drawDesk(g: CanvasRenderingContext2D, index: number, figures: readonly Figure[], t: number) {
  const x = desks[index].desk.col * tile;
  const y = desks[index].desk.row * tile;
  rect(g, '#3a2510', x + 1, y + 1, 22, 22);
  rect(g, '#4a3018', x + 1, y + 17, 22, 5);
  rect(g, '#222228', x + 11, y + 17, 2, 3);
  rect(g, '#1a2040', x + 4, y + 2, 16, 12);
  const status = figures.find((f) => f.desk === index)?.workerStatus;
  if (!status) {
    rect(g, '#253060', x + 5, y + 3, 14, 9);
    rect(g, '#4060c0', x + 6, y + 4, 3, 1);
    return;
  }
  const screen = screens[status];
  rect(g, screen.base, x + 5, y + 3, 14, 9);
  const p = status === 'busy' ? Math.sin(t * Math.PI * 1.6) * 0.3 + 0.7 : 0;
  g.globalAlpha = status === 'busy' ? p * 0.85 : 0.25;
  rect(g, screen.glow, x + 5, y + 3, 14, 9);
  if (status === 'busy') {
    g.globalAlpha = p;
    rect(g, screen.glow, x + 6, y + 4, 3, 1);
    rect(g, screen.glow, x + 6, y + 6, 5, 1);
    rect(g, screen.glow, x + 6, y + 8, 4, 1);
  }
  g.globalAlpha = 1;
}

function drawFigure(g: CanvasRenderingContext2D, f: Figure) {
  const px = Math.round(f.x);
  const py = Math.round(f.y);
  const offline = f.workerStatus === 'offline';
  const c = offline ? '#444450' : f.color;
  const d = darker(c);
  const face = offline ? '#555560' : '#f5d0a0';
  rect(g, 'rgba(0,0,0,0.25)', px - 5, py + 5, 10, 2);
  if (f.state === 'type') {
    rect(g, d, px - 3, py - 13, 6, 3);
    rect(g, face, px - 3, py - 10, 6, 5);
    rect(g, c, px - 4, py - 5, 8, 5);
    rect(g, d, px - 6, py - 3, 3, 2);
    rect(g, d, px + 3, py - 3, 3, 2);
    return;
  }
  const walking = f.state === 'walk';
  const b = walking && f.frame % 2 === 0 ? -1 : 0;
  const s = f.frame % 2;
  if (walking) {
    rect(g, d, px - 4 + s, py + b + 2, 3, 4);
    rect(g, d, px + 1 - s, py - b + 2, 3, 4);
  } else {
    rect(g, d, px - 4, py + 2, 3, 4);
    rect(g, d, px + 1, py + 2, 3, 4);
  }
  rect(g, c, px - 5, py + b - 6, 10, 9);
  if (walking) {
    rect(g, d, px - 7, py + b - (s ? 4 : 2), 2, 4);
    rect(g, d, px + 5, py + b - (s ? 2 : 4), 2, 4);
  } else {
    rect(g, d, px - 7, py + b - 3, 2, 4);
    rect(g, d, px + 5, py + b - 3, 2, 4);
  }
  rect(g, face, px - 3, py + b - 13, 6, 7);
  rect(g, d, px - 3, py + b - 13, 6, 3);
}

function drawLabels(g: CanvasRenderingContext2D, f: Figure) {
  const px = Math.round(f.x);
  const py = Math.round(f.y);
  const offline = f.workerStatus === 'offline';
  g.textAlign = 'center';
  g.textBaseline = 'alphabetic';
  g.font = 'bold 7px monospace';
  g.globalAlpha = offline ? 1 : 0.75;
  g.fillStyle = offline ? 'rgba(120,120,130,0.45)' : f.color;
  g.fillText(figureName(f), px, py - 17);
  g.globalAlpha = 1;
  if (f.speechTimer > 0 && f.speech) {
    g.globalAlpha = Math.min(1, f.speechTimer / 0.5) * 0.92;
    g.font = 'bold 6px monospace';
    const said = cut(f.speech, 14);
    const w = g.measureText(said).width + 8;
    g.beginPath();
    g.roundRect(px - w / 2, py - 26, w, 10, 3);
    g.fillStyle = '#0a0a0f';
    g.fill();
    g.strokeStyle = '#ffffff28';
    g.lineWidth = 0.5;
    g.stroke();
    g.fillStyle = '#e0e0e0';
    g.textBaseline = 'middle';
    g.fillText(said, px, py - 21);
    g.globalAlpha = 1;
  }
  if (f.state === 'type' && f.taskTitle) {
    g.font = '6px monospace';
    const title = cut(f.taskTitle, 16);
    const w = g.measureText(title).width + 6;
    rect(g, 'rgba(0,0,0,0.55)', px - w / 2, py + 8, w, 9);
    g.globalAlpha = offline ? 1 : 0.8;
    g.fillStyle = offline ? 'rgba(150,150,160,0.6)' : f.color;
    g.fillText(title, px, py + 15);
    g.globalAlpha = 1;
  }
}

export function drawOffice(g: CanvasRenderingContext2D, figures: readonly Figure[], seconds: number): void {
  g.imageSmoothingEnabled = false;
  rect(g, '#0f0f14', 0, 0, officeWidth, officeHeight);
  drawMap(g);
  desks.forEach((_, i) => drawDesk(g, i, figures, seconds));
  const byDepth = [...figures].sort((a, b) => a.y - b.y);
  for (const f of byDepth) drawFigure(g, f);
  for (const f of byDepth) drawLabels(g, f);
}

// The pixel office: its map of walls, floor and six desks, the figures that walk in it and what
// each does from one frame to the next. Pure: the random source is handed in, so a seeded one
// replays the same office.
export type Random = () => number;

export const columns = 20;
export const rows = 11;
export const tile = 24;
export const walkSpeed = 96;
export const walkFrame = 0.15;
export const retryWait = 1.5;
export const speechTime = 4;
export const stepCap = 0.1;
export const maxFigures = 6;
const strollsBeforeDesk = 3;

export interface Cell {
  col: number;
  row: number;
}

export const desks: readonly { desk: Cell; seat: Cell }[] = [
  { desk: { col: 3, row: 2 }, seat: { col: 3, row: 3 } },
  { desk: { col: 9, row: 2 }, seat: { col: 9, row: 3 } },
  { desk: { col: 15, row: 2 }, seat: { col: 15, row: 3 } },
  { desk: { col: 3, row: 7 }, seat: { col: 3, row: 6 } },
  { desk: { col: 9, row: 7 }, seat: { col: 9, row: 6 } },
  { desk: { col: 15, row: 7 }, seat: { col: 15, row: 6 } },
];

export const figureColors = ['#e74c3c', '#3498db', '#2ecc71', '#f39c12', '#9b59b6', '#1abc9c'];

export const isWall = ({ col, row }: Cell) => row <= 0 || row >= rows - 1 || col <= 0 || col >= columns - 1;
const isDesk = ({ col, row }: Cell) => desks.some(({ desk }) => desk.col === col && desk.row === row);
const same = (a: Cell, b: Cell) => a.col === b.col && a.row === b.row;

// Breadth-first over up, down, left, right; never through a wall or a desk other than the target.
// The cells after `from` up to `to`, or none when they are the same or no way exists.
export function findPath(from: Cell, to: Cell): Cell[] {
  if (same(from, to)) return [];
  const key = (c: Cell) => c.row * columns + c.col;
  const came = new Map<number, Cell | null>([[key(from), null]]);
  const queue: Cell[] = [from];
  const steps = [
    [0, -1],
    [0, 1],
    [-1, 0],
    [1, 0],
  ];
  for (let head = 0; head < queue.length; ++head) {
    const cell = queue[head];
    for (const [dc, dr] of steps) {
      const next = { col: cell.col + dc, row: cell.row + dr };
      if (next.col < 0 || next.row < 0 || next.col >= columns || next.row >= rows) continue;
      if (came.has(key(next)) || isWall(next) || (isDesk(next) && !same(next, to))) continue;
      came.set(key(next), cell);
      if (same(next, to)) {
        const path: Cell[] = [];
        for (let at: Cell | null = next; at && !same(at, from); at = came.get(key(at)) ?? null) path.unshift(at);
        return path;
      }
      queue.push(next);
    }
  }
  return [];
}

const freeCells: readonly Cell[] = Array.from({ length: columns * rows }, (_, i) => ({
  col: i % columns,
  row: Math.floor(i / columns),
})).filter((c) => !isWall(c) && !isDesk(c));

export const randomFreeCell = (random: Random): Cell =>
  freeCells[Math.min(freeCells.length - 1, Math.floor(random() * freeCells.length))];

export type FigureState = 'idle' | 'walk' | 'type';

export interface Figure {
  number: number;
  cell: Cell;
  x: number;
  y: number;
  state: FigureState;
  path: Cell[];
  desk: number;
  color: string;
  frame: number;
  frameTimer: number;
  wanderTimer: number;
  strolls: number;
  seatTimer: number;
  speechTimer: number;
  workerStatus?: 'busy' | 'idle' | 'offline';
  machineId?: string;
  role?: string;
  speech?: string;
  taskTitle?: string;
}

const centre = (n: number) => n * tile + tile / 2;
const wanderWait = (random: Random) => 2 + random() * 6;
const seatWait = (random: Random) => 3 + random() * 4;

export function newFigure(number: number, random: Random): Figure {
  const cell = randomFreeCell(random);
  return {
    number,
    cell,
    x: centre(cell.col),
    y: centre(cell.row),
    state: 'idle',
    path: [],
    desk: number % desks.length,
    color: figureColors[number % figureColors.length],
    frame: 0,
    frameTimer: 0,
    wanderTimer: wanderWait(random),
    strolls: 0,
    seatTimer: 0,
    speechTimer: 0,
  };
}

// Sets off along a path to `target`; false when there is no way (or it is already there).
function head(f: Figure, target: Cell): boolean {
  const path = findPath(f.cell, target);
  if (path.length === 0) return false;
  f.path = path;
  f.state = 'walk';
  return true;
}

// Starts a stay at its desk.
function sitDown(f: Figure, random: Random): void {
  f.state = 'type';
  f.seatTimer = seatWait(random);
  f.frame = 0;
  f.frameTimer = 0;
  f.strolls = 0;
}

// Heads for its seat, or sits down at once when it stands on it already (there is no path to
// walk to the cell it is in); false when there is no way.
function goToDesk(f: Figure, random: Random): boolean {
  const seat = desks[f.desk].seat;
  if (same(f.cell, seat)) sitDown(f, random);
  else if (head(f, seat)) f.strolls = 0;
  else return false;
  return true;
}

// One figure advanced by dt simulated seconds, in place.
export function stepFigure(f: Figure, dt: number, random: Random): void {
  if (f.speechTimer > 0) f.speechTimer = Math.max(0, f.speechTimer - dt);
  if (f.workerStatus === 'offline') return;
  if (f.state === 'walk') walk(f, dt, random);
  else if (f.state === 'type') {
    f.seatTimer -= dt;
    if (f.seatTimer <= 0) {
      if (f.workerStatus === 'busy') f.seatTimer = seatWait(random);
      else {
        f.state = 'idle';
        f.wanderTimer = wanderWait(random);
      }
    }
  } else {
    f.wanderTimer -= dt;
    if (f.wanderTimer > 0) return;
    const toDesk = f.workerStatus === 'busy' || f.strolls >= strollsBeforeDesk;
    const going = toDesk ? goToDesk(f, random) : head(f, randomFreeCell(random));
    if (!going) f.wanderTimer = retryWait;
  }
}

function walk(f: Figure, dt: number, random: Random): void {
  const next = f.path[0];
  if (!next) {
    if (same(f.cell, desks[f.desk].seat)) sitDown(f, random);
    else {
      f.strolls += 1;
      f.state = 'idle';
      f.wanderTimer = wanderWait(random);
    }
    return;
  }
  const tx = centre(next.col);
  const ty = centre(next.row);
  const dx = tx - f.x;
  const dy = ty - f.y;
  const distance = Math.hypot(dx, dy);
  const stride = walkSpeed * dt;
  if (stride >= distance) {
    f.x = tx;
    f.y = ty;
    f.cell = next;
    f.path.shift();
  } else {
    f.x += (dx / distance) * stride;
    f.y += (dy / distance) * stride;
  }
  f.frameTimer += dt;
  while (f.frameTimer >= walkFrame) {
    f.frameTimer -= walkFrame;
    f.frame = (f.frame + 1) % 4;
  }
}

// A change from the hub, applied at the start of a frame.
export type OfficeChange =
  | { kind: 'bind'; machineId: string; role: string; figure: number }
  | { kind: 'status'; machineId: string; status: string }
  | { kind: 'speech'; machineId: string; text: string }
  | { kind: 'task'; machineId: string; title: string };

// A bind makes the figures up to the one it names.
export function applyChange(figures: Figure[], change: OfficeChange, random: Random): void {
  if (change.kind === 'bind') {
    while (figures.length <= change.figure) figures.push(newFigure(figures.length, random));
    Object.assign(figures[change.figure], { machineId: change.machineId, role: change.role });
    return;
  }
  const f = figures.find((x) => x.machineId === change.machineId);
  if (!f) return;
  if (change.kind === 'speech') {
    f.speech = change.text;
    f.speechTimer = speechTime;
  } else if (change.kind === 'task') f.taskTitle = change.title === '' ? undefined : change.title;
  else if (change.status === 'busy') {
    f.workerStatus = 'busy';
    if (f.state === 'idle') goToDesk(f, random);
  } else if (change.status === 'idle') {
    f.workerStatus = 'idle';
    f.seatTimer = 0;
  } else if (change.status === 'offline') {
    f.workerStatus = 'offline';
    f.state = 'idle';
    f.path = [];
    f.wanderTimer = 9999;
  }
}

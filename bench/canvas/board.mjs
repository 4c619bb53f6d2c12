// The saved board the canvas benchmark loads: 200 notes, project browser and blueprint cards on a
// grid and 300 wires between their ports, the same on every run (a seeded generator). Both the
// canvas page and the plain comparison page draw it, so the port layout lives here too.

export const cardCount = 200;
export const wireCount = 300;

// Sizes and ports of the three kinds a new card of each gets.
export const kinds = {
  'markdown-pad': { width: 400, height: 360, name: 'notes', outputs: [], inputs: [] },
  projectbrowser: { width: 200, height: 400, name: 'projects', outputs: ['focus', 'project'], inputs: [] },
  blueprint: { width: 400, height: 520, name: 'Blueprint', outputs: ['trigger-out'], inputs: ['trigger-in'] },
};
const kindNames = Object.keys(kinds);

// Cards sit in cells of a grid that starts right of an empty band, so that a press at the board's
// left edge lands on the empty board (where a drag pans).
export const columns = 20;
export const cell = { width: 440, height: 560 };
export const emptyBand = 420;
export const view = { panX: 40, panY: 40, scale: 1 };

// Where a port's wire ends, relative to the card's top-left corner: outputs on the right edge,
// inputs on the left, spread evenly below a 28-unit header.
export function portPoints(card) {
  const kind = kinds[card.type];
  const spread = (ids, x) =>
    ids.map((id, i) => ({ id, x, y: 28 + ((card.height - 28) * (i + 1)) / (ids.length + 1) }));
  return {
    outputs: kind ? spread(kind.outputs, card.width) : [],
    inputs: kind ? spread(kind.inputs, 0) : [],
  };
}

// mulberry32: small, fast, and the same sequence everywhere for one seed.
function generator(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// A version 4 UUID in canonical form, as blueprint cards are named, from the seeded sequence.
function uuid(random) {
  const hex = Array.from({ length: 32 }, () => Math.floor(random() * 16).toString(16));
  hex[12] = '4';
  hex[16] = ((parseInt(hex[16], 16) & 0x3) | 0x8).toString(16);
  const s = hex.join('');
  return `${s.slice(0, 8)}-${s.slice(8, 12)}-${s.slice(12, 16)}-${s.slice(16, 20)}-${s.slice(20)}`;
}

const recipe = (n) =>
  `name: build ${n}\nnodes:\n  - id: build\n    run: make\n  - id: test\n    run: make test\n    depends_on: [build]\n`;

function card(random, i) {
  const type = kindNames[Math.floor(random() * kindNames.length)];
  const { width, height, name } = kinds[type];
  const record = {
    id: type === 'blueprint' ? uuid(random) : `p${i + 1}`,
    type,
    x: emptyBand + (i % columns) * cell.width,
    y: Math.floor(i / columns) * cell.height,
    width,
    height,
    name: `${name} ${i + 1}`,
    projectId: '',
    tags: [],
    flipped: false,
    modules: { neurovel: false, murmelle: false, lockmere: false, gwk: false, tasperune: false, quillomar: false },
  };
  if (type === 'blueprint') record.recipe = recipe(i + 1);
  return record;
}

// Wires from any output port to the input of another blueprint card, each (from, port, to, port)
// at most once.
function wires(random, cards) {
  const pick = (list) => list[Math.floor(random() * list.length)];
  const sources = cards.flatMap((c) => kinds[c.type].outputs.map((port) => [c.id, port]));
  const targets = cards.filter((c) => kinds[c.type].inputs.length > 0);
  const byId = new Map();
  while (byId.size < wireCount) {
    const [fromCardId, fromPort] = pick(sources);
    const to = pick(targets);
    if (to.id === fromCardId) continue;
    const toPort = kinds[to.type].inputs[0];
    const id = [fromCardId, fromPort, to.id, toPort].join('-');
    byId.set(id, { id, fromCardId, fromPort, toCardId: to.id, toPort });
  }
  return [...byId.values()];
}

// The colours are left out: a board without its own keeps the page's default palette.
export function board() {
  const random = generator(20250401);
  const cards = Array.from({ length: cardCount }, (_, i) => card(random, i));
  return {
    version: 1,
    cards,
    wires: wires(random, cards),
    canvasView: view,
    projects: [{ id: 'proj1', name: 'default', collapsed: false, color: 'cyan' }],
    focusedId: '',
    themeId: 'obsidian',
    skinId: 'dark',
    terminalAlpha: 0.15,
    showNavigator: true,
  };
}

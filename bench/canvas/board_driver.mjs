// The canvas board against a plain React Flow page, in turns in one run: the saved board of
// board.mjs loaded by a headless tessaly and by the plain page, then on each page the time to the
// first frame showing every card, the frame times while panning the empty board and while
// dragging one card by its title bar, and (canvas only) the saves the drag caused; last the pan
// again with the page's processor slowed, which shows how much room a pan frame leaves. Prints
// "name value" lines: a "turn" line per page and turn, then the medians.
//
//   HOME=... XDG_DATA_HOME=... XDG_RUNTIME_DIR=... node board_driver.mjs <tessaly> <built plain page folder>
//
// tessaly runs with the HOME and XDG folders it is given, which are the benchmark's own.
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { board, cardCount, emptyBand, view } from './board.mjs';
import { framesWhileDragging, framesWhileSlowed, installProbe, loadTime, middleOf } from './probe.mjs';
import { canvasStateFile, runBeside } from './session.mjs';
import { median, sleep } from './stats.mjs';

const turns = 3;
const viewport = { width: 1400, height: 900 };
// After the drag's release, the time in which its save must have come.
const settleMs = 1000;
const navigatorId = 'minimap-persistent';

const [tessaly, plainDir] = process.argv.slice(2);
if (!tessaly || !plainDir || !process.env.XDG_DATA_HOME) {
  console.error('usage: XDG_DATA_HOME=<folder> board_driver.mjs <tessaly> <built plain page folder>');
  process.exit(2);
}

const saved = board();
const text = JSON.stringify(saved);
// The card dragged: the first notes card, which moves on release.
const dragged = saved.cards.find((c) => c.type === 'markdown-pad');

// A point on the empty band left of the cards, inside the board area of both pages.
// The pan's ellipse reaches panRadius to either side.
const panRadius = 200;
const panFrom = { x: view.panX + emptyBand / 2, y: 400 };
// How many times slower the page's processor is for the last pan: the plain page still keeps to
// every frame at this rate on the benchmark's machine.
const slowedRate = 2;

async function measure(browser, side) {
  side.prepare();
  const context = await browser.newContext({ viewport });
  try {
    await installProbe(context, side.probe);
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    let saves = 0;
    let lastSave = Date.now();
    page.on('request', (r) => {
      if (new URL(r.url()).pathname === '/ipc/save_canvas_state') {
        saves += 1;
        lastSave = Date.now();
      }
    });
    // Until nothing has been saved for a while: the load's own save and the pan's are not the
    // drag's. A page that never stops saving goes on after 10 s; its drag then shows it.
    const quiet = async () => {
      const from = Date.now();
      while (Date.now() - Math.max(from, lastSave) < 1500 && Date.now() - from < 10000) await sleep(100);
    };

    await page.goto(side.url, { waitUntil: 'commit' });
    const load = await loadTime(page, side.probe.expected).catch((e) => {
      throw new Error([`${side.name}: ${e.message}`, ...errors].join('\n'));
    });
    await quiet();

    const ensurePanOnEmptyBoard = async () => {
      const onCard = await page.evaluate(
        ({ x, y, selector }) => document.elementFromPoint(x, y)?.closest(selector) != null,
        { ...panFrom, selector: side.probe.selector },
      );
      if (onCard) throw new Error(`${side.name}: the pan would start on a card`);
    };
    await ensurePanOnEmptyBoard();
    const pan = await framesWhileDragging(page, panFrom, { rx: panRadius });
    await quiet();

    const before = saves;
    const drag = await framesWhileDragging(page, await middleOf(page, side.titleOf(dragged.id)));
    const during = saves - before;
    await sleep(settleMs);
    const dragSaves = saves - before;
    await quiet();
    await ensurePanOnEmptyBoard();
    const slowedPan = await framesWhileSlowed(page, slowedRate, panFrom, { rx: panRadius });
    return { load, pan, drag, slowedPan, saves: dragSaves, savesDuring: during };
  } finally {
    await context.close();
  }
}

await runBeside(tessaly, plainDir, async ({ appUrl, pageUrl, browser }) => {
  const stateFile = canvasStateFile();
  writeFileSync(join(plainDir, 'board.json'), text);
  const sides = [
    {
      name: 'canvas',
      url: appUrl,
      // Every turn loads the same board: the earlier turn's drag was saved over it.
      prepare: () => writeFileSync(stateFile, text),
      probe: { selector: '[data-card-id]', cardAttr: 'data-card-id', expected: cardCount, ignored: [navigatorId] },
      titleOf: (id) => `[data-card-id="${id}"] .card-front .card-title`,
    },
    {
      name: 'plain',
      url: pageUrl,
      prepare: () => {},
      probe: { selector: '.react-flow__node', cardAttr: 'data-id', expected: cardCount, ignored: [] },
      titleOf: (id) => `.react-flow__node[data-id="${id}"] .card-title`,
    },
  ];
  const results = { canvas: [], plain: [] };
  for (let turn = 1; turn <= turns; turn++) {
    for (const side of sides) {
      const r = await measure(browser, side);
      results[side.name].push(r);
      console.log(
        `turn ${turn} ${side.name} load_ms ${r.load.toFixed(1)} pan_p95_ms ${r.pan.p95.toFixed(1)} (${r.pan.frames} frames)` +
          ` drag_p95_ms ${r.drag.p95.toFixed(1)} (${r.drag.frames} frames)` +
          ` slowed_pan_p95_ms ${r.slowedPan.p95.toFixed(1)} (${r.slowedPan.frames} frames)` +
          (side.name === 'canvas' ? ` saves ${r.saves} (${r.savesDuring} before the release)` : ''),
      );
    }
  }
  const figure = (name, pick) => {
    for (const side of sides) console.log(`${side.name}_${name} ${median(results[side.name].map(pick)).toFixed(1)}`);
  };
  figure('load_ms', (r) => r.load);
  figure('pan_p95_ms', (r) => r.pan.p95);
  figure('drag_p95_ms', (r) => r.drag.p95);
  figure('slowed_pan_p95_ms', (r) => r.slowedPan.p95);
  console.log(`slowed_rate ${slowedRate}`);
  console.log(`saves_per_drag ${results.canvas.map((r) => r.saves).join(',')}`);
});

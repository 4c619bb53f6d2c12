// The terminal card against a bare emulator page, in one run: a board of one terminal card whose
// pane runs bash with a prompt of our own, in a headless tessaly's page.
// - cat: `cat <text file>` typed into the focused card; the time from Enter to the next prompt
//   drawn in its rows, in turns with the bare page fed the same bytes from memory, and with the
//   same command sent by the bridge to a page that only listens to the output.
// - cpu: the CPU time tessaly spends on the card's cat, next to that of a detached tmux server
//   running the same cat at the card's size, in the same turns; the figure is the median of the
//   turns' ratios, the worst turn beside it.
// - echo: keys typed into the card, each from its keydown to its character drawn, in turns with
//   keys sent by the bridge's write_pane from the page, each to the pane's output event that
//   carries it back.
// Prints "name value" lines: a "turn" line per measure and turn, then the figures.
//
//   HOME=... XDG_DATA_HOME=... XDG_RUNTIME_DIR=... node terminal_driver.mjs <tessaly> <built xterm page folder> <text file>
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { cpuMs } from './cpu_time.mjs';
import { canvasStateFile, runBeside } from './session.mjs';
import { median, p95 } from './stats.mjs';
import { installTerminalProbe } from './terminal_probe.mjs';
import { tmuxCatCpuMs } from './tmux_cat.mjs';

const turns = 5;
const viewport = { width: 1400, height: 900 };
const cardId = 't1';
const card = `[data-card-id="${cardId}"]`;
const rows = `${card} .xterm-rows`;
// Nothing in the text file reads like it (Base64 has neither "-" nor "$").
const prompt = 'bench-done$ ';
const shown = prompt.trimEnd();
// 200 keys each way: twenty blocks of twenty different letters, so that a key's echo is told from
// the others, typed into the card and sent by the bridge in turns.
const blocks = 20;
const letters = 'abcdefghijklmnopqrst';
const catWithinMs = 300000;
const echoWithinMs = 5000;

const [tessaly, pageDir, textFile] = process.argv.slice(2);
if (!tessaly || !pageDir || !textFile || !process.env.HOME || !process.env.XDG_DATA_HOME) {
  console.error('usage: HOME=<folder> XDG_DATA_HOME=<folder> terminal_driver.mjs <tessaly> <built xterm page folder> <text file>');
  process.exit(2);
}

const modules = { neurovel: false, murmelle: false, lockmere: false, gwk: false, tasperune: false, quillomar: false };
const board = {
  version: 1,
  cards: [{ id: cardId, type: 'terminal', x: 40, y: 40, width: 640, height: 480, name: 'shell 1', projectId: 'proj1', tags: [], flipped: false, modules }],
  wires: [],
  canvasView: { panX: 0, panY: 0, scale: 1 },
  projects: [{ id: 'proj1', name: 'default', collapsed: false, color: 'cyan' }],
  focusedId: cardId,
  showNavigator: false,
};

// What the card's emulator is sent for the cat after Enter, as the pane's buffer shows it: the
// Enter's echo, bash ending bracketed paste before it runs the command, the text with each line
// feed turned into CR LF by the terminal, and the next prompt with bracketed paste on again.
function catOutput() {
  const body = Buffer.from(readFileSync(textFile, 'latin1').replaceAll('\n', '\r\n'), 'latin1');
  return Buffer.concat([Buffer.from('\r\n\x1b[?2004l\r'), body, Buffer.from(`\x1b[?2004h${prompt}`)]);
}

// The milliseconds from `press` to the last row reading `wanted`.
async function timedPress(page, wanted, timeoutMs, press) {
  await page.evaluate(([selector, text, ms]) => window.__terminalProbe.arm(selector, text, ms), [rows, wanted, timeoutMs]);
  await press();
  return page.evaluate(() => window.__terminalProbe.sincePress());
}

// Typed text that never shows (keys lost or out of order) fails with what the row read.
async function untilLastRow(page, wanted) {
  try {
    await page.waitForFunction(([selector, text]) => window.__terminalProbe.lastRow(selector) === text, [rows, wanted], { polling: 20 });
  } catch (error) {
    const read = await page.evaluate((selector) => window.__terminalProbe.lastRow(selector), rows).catch(() => null);
    throw new Error(`the card's last row read ${JSON.stringify(read)}, not ${JSON.stringify(wanted)} (${error.message.split('\n')[0]})`);
  }
}

// A fresh page of the canvas, its card focused at the prompt.
async function openCanvas(browser, appUrl) {
  const context = await browser.newContext({ viewport });
  await context.addInitScript(installTerminalProbe);
  const page = await context.newPage();
  page.setDefaultTimeout(30000);
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  try {
    await page.goto(appUrl);
    await untilLastRow(page, shown);
    await page.locator(`${card} .terminal-card-body`).click();
    const focused = await page.evaluate(() => document.activeElement?.closest('[data-pane-id]')?.getAttribute('data-pane-id'));
    if (focused !== cardId) throw new Error(`a click on the card left the keyboard with ${focused ?? 'nothing'}`);
  } catch (error) {
    await context.close();
    throw new Error([`canvas: ${error.message}`, ...errors].join('\n'));
  }
  return { context, page };
}

async function canvasCat(browser, appUrl, appPid) {
  const { context, page } = await openCanvas(browser, appUrl);
  try {
    const command = `cat ${textFile}`;
    await page.keyboard.type(command);
    await untilLastRow(page, `${prompt}${command}`);
    const cpuBefore = cpuMs(appPid);
    const ms = await timedPress(page, shown, catWithinMs, () => page.keyboard.press('Enter'));
    const cpu = cpuMs(appPid) - cpuBefore;
    const box = await page.locator(`${card} .terminal-view`).boundingBox();
    const size = await page.evaluate((selector) => document.querySelectorAll(`${selector} > div`).length, rows);
    return { ms, cpu, box, rows: size };
  } finally {
    await context.close();
  }
}

async function bareCat(browser, pageUrl, box) {
  const context = await browser.newContext({ viewport });
  try {
    const page = await context.newPage();
    const query = new URLSearchParams({ width: String(box.width), height: String(box.height), prompt: shown });
    await page.goto(`${pageUrl}?${query}`);
    await page.evaluate(() => window.__bare.ready());
    const ms = await page.evaluate(() => window.__bare.run());
    return { ms, ...(await page.evaluate(() => window.__bare.size())) };
  } finally {
    await context.close();
  }
}

// The bridge's own client, into a page of tessaly's origin, as window.__benchBridge.
async function loadBridgeClient(page, pageUrl) {
  await page.addScriptTag({ url: `${pageUrl}bridge_client.js`, type: 'module' });
  await page.waitForFunction(() => typeof window.__benchBridge === 'function');
}

// In a page: the command written to the pane with write_pane, and the milliseconds until the
// pane's output, read as the card reads it (its byte stream), ends with `marker`. Only the end of
// what came so far is looked at: the prompt comes last, and reading all of it is the view's work,
// which this leaves out.
async function catThroughBridge({ token, paneId, command, marker, withinMs }) {
  const bridge = window.__benchBridge({ origin: location.origin, token });
  let seen;
  const prompted = new Promise((resolve, reject) => {
    seen = resolve;
    setTimeout(() => reject(new Error(`no prompt in the pane's output in ${withinMs} ms`)), withinMs);
  });
  const latin1 = new TextDecoder('latin1');
  let tail = '';
  await bridge.listenBytes(`pty-output-${paneId}`, (bytes) => {
    tail = (tail + latin1.decode(bytes.subarray(-64))).slice(-64);
    if (tail.includes(marker)) seen(performance.now());
  });
  const start = performance.now();
  await bridge.invoke('write_pane', { id: paneId, data: Array.from(new TextEncoder().encode(command)) });
  return (await prompted) - start;
}

// The same cat seen by a page of tessaly's origin without an emulator: what the back end, the
// socket and the bridge's client take alone.
async function bridgeCat(browser, appUrl, pageUrl, token) {
  const context = await browser.newContext({ viewport });
  try {
    const page = await context.newPage();
    // A reply of the bridge's own: every other path falls back to the canvas page.
    await page.goto(new URL('/ipc/', appUrl).href);
    await loadBridgeClient(page, pageUrl);
    const options = { token, paneId: cardId, command: `cat ${textFile}\r`, marker: shown, withinMs: catWithinMs };
    return await page.evaluate(catThroughBridge, options);
  } finally {
    await context.close();
  }
}

// In the canvas page: the bridge's client with the window's token, listening to the pane's
// output as the card does (a byte stream of its own beside the card's). echo(byte, text) sends one byte with write_pane and answers the milliseconds until an
// output event carrying `text` arrives; after expect(text), arrivedSinceKey() answers how long
// after the last keydown such an event arrived on this socket.
async function startBridge({ token, paneId, withinMs }) {
  const bridge = window.__benchBridge({ origin: location.origin, token });
  const state = { waiting: null, arrivedAt: null, resolve: null };
  const latin1 = new TextDecoder('latin1');
  window.__echo = {
    expect(text) {
      state.waiting = text;
      state.arrivedAt = null;
    },
    arrivedSinceKey: () => (state.arrivedAt === null ? null : state.arrivedAt - window.__terminalProbe.keyAt),
    async echo(byte, text) {
      let timer;
      const arrived = new Promise((resolve, reject) => {
        state.resolve = resolve;
        timer = setTimeout(() => reject(new Error(`no echo of ${JSON.stringify(text)} in ${withinMs} ms`)), withinMs);
      });
      window.__echo.expect(text);
      const start = performance.now();
      await bridge.invoke('write_pane', { id: paneId, data: [byte] });
      const at = await arrived.finally(() => clearTimeout(timer));
      return at - start;
    },
    send: (bytes) => bridge.invoke('write_pane', { id: paneId, data: bytes }),
  };
  await bridge.listenBytes(`pty-output-${paneId}`, (bytes) => {
    if (state.waiting === null || !latin1.decode(bytes).includes(state.waiting)) return;
    const at = performance.now();
    state.waiting = null;
    state.arrivedAt = at;
    state.resolve?.(at);
    state.resolve = null;
  });
}

async function echoes(browser, appUrl, pageUrl, token) {
  const { context, page } = await openCanvas(browser, appUrl);
  try {
    await loadBridgeClient(page, pageUrl);
    await page.evaluate(startBridge, { token, paneId: cardId, withinMs: echoWithinMs });
    const result = { card: [], cardEvents: [], bridge: [] };
    // The first block is not counted: a fresh page's first keys also pay for its first requests.
    for (let block = 0; block <= blocks; block++) {
      const counted = (list, ms) => block > 0 && list.push(ms);
      let typed = '';
      for (const [i, key] of [...letters].entries()) {
        typed += key;
        if (i % 2 === 0) {
          await page.evaluate((text) => window.__echo.expect(text), key);
          counted(result.card, await timedPress(page, `${prompt}${typed}`, echoWithinMs, () => page.keyboard.press(key)));
          const arrived = await page.evaluate(() => window.__echo.arrivedSinceKey());
          if (arrived !== null) counted(result.cardEvents, arrived);
        } else {
          counted(result.bridge, await page.evaluate(([b, t]) => window.__echo.echo(b, t), [key.charCodeAt(0), key]));
          // Drawn in the card too before its next key, which must not wait behind it.
          await untilLastRow(page, `${prompt}${typed}`);
        }
      }
      await page.evaluate(() => window.__echo.send([0x15]));
      await untilLastRow(page, shown);
    }
    return result;
  } finally {
    await context.close();
  }
}

// Before launch: the board tessaly loads, and the prompt the pane's login shell sets last,
// whatever the machine's profile sets.
writeFileSync(canvasStateFile(), JSON.stringify(board));
writeFileSync(join(process.env.HOME, '.bash_profile'), `PS1='${prompt}'\n`);

await runBeside(
  tessaly,
  pageDir,
  async ({ appUrl, appPid, pageUrl, browser }) => {
    const cat = catOutput();
    writeFileSync(join(pageDir, 'feed.bin'), cat);
    console.log(`cat_bytes ${cat.length}`);
    const token = new URLSearchParams(new URL(appUrl).hash.slice(1)).get('token');
    const results = { card: [], bare: [], bridge: [] };
    const cpuRatios = [];
    const tmuxDir = mkdtempSync(join(tmpdir(), 'bench-tmux-'));
    try {
      for (let turn = 1; turn <= turns; turn++) {
        const inCard = await canvasCat(browser, appUrl, appPid);
        const bare = await bareCat(browser, pageUrl, inCard.box);
        if (bare.rows !== inCard.rows) throw new Error(`the bare page fitted ${bare.rows} rows, the card ${inCard.rows}`);
        const bridge = await bridgeCat(browser, appUrl, pageUrl, token);
        const tmuxCpu = tmuxCatCpuMs(textFile, bare, tmuxDir);
        results.card.push(inCard.ms);
        results.bare.push(bare.ms);
        results.bridge.push(bridge);
        cpuRatios.push(inCard.cpu / tmuxCpu);
        console.log(
          `turn ${turn} cat card_ms ${inCard.ms.toFixed(0)} bare_ms ${bare.ms.toFixed(0)} (${bare.rows} x ${bare.cols})` +
            ` bridge_only_ms ${bridge.toFixed(0)} tessaly_cpu_ms ${inCard.cpu.toFixed(0)} tmux_cpu_ms ${tmuxCpu.toFixed(0)}` +
            ` (${(inCard.cpu / tmuxCpu).toFixed(2)} x)`,
        );
      }
    } finally {
      rmSync(tmuxDir, { recursive: true, force: true });
    }
    for (const [side, values] of Object.entries(results)) console.log(`cat_${side}_ms ${median(values).toFixed(0)}`);
    console.log(`cat_cpu_ratio ${median(cpuRatios).toFixed(2)}`);
    console.log(`cat_cpu_ratio_worst ${Math.max(...cpuRatios).toFixed(2)}`);

    const echo = await echoes(browser, appUrl, pageUrl, token);
    console.log(`echo_keys ${echo.card.length} ${echo.bridge.length}`);
    console.log(`echo_card_p95_ms ${p95(echo.card).toFixed(1)}`);
    console.log(`echo_card_median_ms ${median(echo.card).toFixed(1)}`);
    console.log(`echo_card_event_p95_ms ${p95(echo.cardEvents).toFixed(1)}`);
    console.log(`echo_card_event_median_ms ${median(echo.cardEvents).toFixed(1)}`);
    console.log(`echo_bridge_p95_ms ${p95(echo.bridge).toFixed(1)}`);
    console.log(`echo_bridge_median_ms ${median(echo.bridge).toFixed(1)}`);
  },
  { tessalyEnv: { SHELL: '/bin/bash' } },
);

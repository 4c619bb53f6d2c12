// A board of the pulse, metrics and events cards in a headless tessaly's page, linked to the real
// hub, in alternating turns of 10 s: idle, and while a bounded loop posts 500 events a second to
// the hub on loopback. Measures the 95th percentile of frame times and the list updates a second
// of the page's hub event store, seen as the events card's list changes (each store update gives
// the card one new list). Prints "name value" lines: a "turn" line per turn, then the medians.
//
//   HOME=... XDG_DATA_HOME=... XDG_RUNTIME_DIR=... node hub_cards_driver.mjs <tessaly> <pellmoor>
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { Agent, request } from 'node:https';
import { join } from 'node:path';
import { openBrowser } from './browser.mjs';
import { startProgram } from './processes.mjs';
import { canvasStateFile } from './session.mjs';
import { median, p95, sleep } from './stats.mjs';

const turns = 2;
const measureMs = 10_000;
const rate = 500;
// Events go out in small bursts, one every tick: a steady 500 a second without a timer per event.
const tickMs = 20;
const viewport = { width: 1400, height: 900 };

const [tessaly, pellmoor] = process.argv.slice(2);
if (!tessaly || !pellmoor || !process.env.XDG_DATA_HOME) {
  console.error('usage: XDG_DATA_HOME=<folder> hub_cards_driver.mjs <tessaly> <pellmoor>');
  process.exit(2);
}

const frame = { tags: [], flipped: false, modules: { neurovel: false, murmelle: false, lockmere: false, gwk: false, tasperune: false, quillomar: false } };
const board = {
  version: 1,
  cards: [
    { id: 'pulse', type: 'gwk-pulse', x: 0, y: 0, width: 1000, height: 400, name: 'gwk pulse', projectId: '', ...frame },
    { id: 'metrics', type: 'gwk-metrics', x: 0, y: 420, width: 160, height: 320, name: 'gwk metrics', projectId: '', ...frame },
    { id: 'events', type: 'gwk-events', x: 180, y: 420, width: 360, height: 480, name: 'gwk events', projectId: '', ...frame },
  ],
  wires: [],
  canvasView: { panX: 80, panY: 20, scale: 0.9 },
  projects: [],
  focusedId: '',
};

// Runs in the page before its scripts: frame times while recording, and the events card's list
// changes (one mutation batch per React commit of the list).
function pageProbe() {
  const probe = { recording: false, deltas: [], updates: 0 };
  window.__probe = probe;
  let last = null;
  const tick = (t) => {
    if (probe.recording && last !== null) probe.deltas.push(t - last);
    last = t;
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
  const watch = new MutationObserver(() => {
    if (probe.recording) probe.updates += 1;
  });
  const attach = () => {
    const list = document.querySelector('[data-card-id="events"] .card-front .card-body');
    if (list) watch.observe(list, { childList: true, subtree: true, characterData: true });
    else setTimeout(attach, 50);
  };
  addEventListener('DOMContentLoaded', attach);
}

function hubPoster(link) {
  const agent = new Agent({ keepAlive: true, maxSockets: 8, ca: link.cert_pem, checkServerIdentity: () => undefined });
  let failures = 0;
  const post = (body) =>
    new Promise((resolve) => {
      const data = JSON.stringify(body);
      const req = request(
        { agent, host: '127.0.0.1', port: link.ports.api, method: 'POST', path: '/events', headers: { Authorization: `Bearer ${link.token}`, 'Content-Type': 'application/json' } },
        (res) => {
          res.resume();
          res.on('end', () => {
            if (res.statusCode !== 200) failures += 1;
            resolve();
          });
        },
      );
      req.on('error', () => {
        failures += 1;
        resolve();
      });
      req.end(data);
    });
  const types = ['PreToolUse', 'PostToolUse', 'PostToolUseFailure', 'Notification', 'Stop'];
  // Posts `rate` events a second for `ms`; answers how many were accepted.
  const run = async (ms) => {
    const start = Date.now();
    const pending = [];
    let sent = 0;
    for (let tick = 0; Date.now() - start < ms; tick++) {
      for (const due = Math.min(rate * ((tick + 1) * tickMs) / 1000, (rate * ms) / 1000); sent < due; sent++) {
        pending.push(
          post({
            source_app: 'bench-agent',
            session_id: `session-${sent % 4}`,
            hook_event_type: types[sent % types.length],
            payload: { tool: 'Bash', duration_ms: sent % 900 },
            timestamp: Date.now(),
            ...(sent % 3 === 0 && { agent_id: `agent-${sent % 2}`, agent_type: 'helper' }),
          }),
        );
      }
      await sleep(Math.max(0, start + (tick + 1) * tickMs - Date.now()));
    }
    await Promise.all(pending);
    return { sent, failures };
  };
  return { run, close: () => agent.destroy() };
}

async function measure(page, load) {
  await page.evaluate(() => Object.assign(window.__probe, { deltas: [], updates: 0, recording: true }));
  const started = Date.now();
  const posted = load ? await load() : (await sleep(measureMs), null);
  const seconds = (Date.now() - started) / 1000;
  const { deltas, updates } = await page.evaluate(() => {
    window.__probe.recording = false;
    return window.__probe;
  });
  return { p95: p95(deltas), frames: deltas.length, updatesPerSecond: updates / seconds, posted, seconds };
}

const closers = [];
try {
  const home = process.env.XDG_DATA_HOME;
  // The hub first: tessaly links to it at start from the client description the hub wrote.
  const hub = await startProgram(pellmoor, ['--headless'], { pattern: /^ui main (http:\/\/\S+)$/ });
  closers.push(hub.close);
  const configFile = join(home, 'pellmoor/tls/client_config.json');
  for (let i = 0; i < 200 && !existsSync(configFile); i++) await sleep(50);
  const link = JSON.parse(readFileSync(configFile, 'utf8'));
  writeFileSync(canvasStateFile(), JSON.stringify(board));
  const app = await startProgram(tessaly, ['--headless'], { pattern: /^ui main (http:\/\/\S+)$/ });
  closers.push(app.close);
  const browser = await openBrowser();
  closers.push(() => browser.close());
  const context = await browser.newContext({ viewport });
  await context.addInitScript(pageProbe);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(app.match[1]);
  await page.locator('[data-card-id="pulse"] canvas').waitFor({ timeout: 20000 });
  // Linked once the store's first poll answered: the cards' dots turn to "Connected".
  await page.locator('[data-card-id="events"] .hub-dot[title="Connected"]').waitFor({ timeout: 20000 });
  const poster = hubPoster(link);
  closers.push(async () => poster.close());

  const results = { idle: [], load: [] };
  for (let turn = 1; turn <= turns; turn++) {
    for (const side of ['idle', 'load']) {
      const r = await measure(page, side === 'load' ? () => poster.run(measureMs) : null);
      results[side].push(r);
      const posted = r.posted ? ` posted ${r.posted.sent} (${(r.posted.sent / r.seconds).toFixed(0)}/s, ${r.posted.failures} failed)` : '';
      console.log(`turn ${turn} ${side} p95_ms ${r.p95.toFixed(1)} (${r.frames} frames) updates_per_s ${r.updatesPerSecond.toFixed(2)}${posted}`);
    }
  }
  if (errors.length > 0) throw new Error(`the page failed:\n${errors.join('\n')}`);
  for (const side of ['idle', 'load']) {
    console.log(`${side}_p95_ms ${median(results[side].map((r) => r.p95)).toFixed(1)}`);
    console.log(`${side}_updates_per_s ${Math.max(...results[side].map((r) => r.updatesPerSecond)).toFixed(2)}`);
  }
} catch (error) {
  console.error(error instanceof Error ? error.message : String(error));
  process.exitCode = 1;
} finally {
  for (const close of closers.reverse()) await close().catch(() => {});
}

// What the benchmark measures inside a page: from navigation start an animation-frame loop that
// notes the first frame in which every card is in the document and not hidden, and that records
// the time between frames while asked to; and the two gestures, a pan of the empty board and a
// drag of one card by its title bar, at the machine's speed or with the page's processor slowed.
import { p95, sleep } from './stats.mjs';

// Runs in the page before its own scripts. `selector` matches one element per card, `cardAttr`
// names the attribute that holds the card's id; cards whose id is in `ignored` do not count.
function frameProbe({ selector, cardAttr, expected, ignored }) {
  const probe = { shown: 0, shownAt: null, recording: false, deltas: [] };
  window.__probe = probe;
  let last = null;
  const shown = () => {
    const ids = new Set();
    for (const el of document.querySelectorAll(selector)) {
      const id = el.getAttribute(cardAttr);
      if (!ignored.includes(id) && el.style.visibility !== 'hidden') ids.add(id);
    }
    probe.shown = ids.size;
    return ids.size >= expected;
  };
  const frame = (t) => {
    if (probe.shownAt === null && shown()) probe.shownAt = t;
    if (probe.recording && last !== null) probe.deltas.push(t - last);
    last = t;
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
}

export const installProbe = (context, options) => context.addInitScript(frameProbe, options);

// Milliseconds from navigation start to the first frame showing every card.
export async function loadTime(page, expected, timeoutMs = 60000) {
  try {
    await page.waitForFunction(() => window.__probe.shownAt !== null, null, { timeout: timeoutMs, polling: 50 });
  } catch {
    const shown = await page.evaluate(() => window.__probe?.shown).catch(() => undefined);
    throw new Error(`${shown ?? 'no'} of ${expected} cards showed in ${timeoutMs} ms`);
  }
  return page.evaluate(() => window.__probe.shownAt);
}

// Presses at `from`, moves the pointer round an ellipse through it for `ms` milliseconds, releases
// where it ended, and answers the 95th percentile of the frame times meanwhile (and the frames).
export async function framesWhileDragging(page, from, { ms = 5000, rx = 240, ry = 120 } = {}) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.evaluate(() => {
    window.__probe.deltas = [];
    window.__probe.recording = true;
  });
  const start = Date.now();
  for (let t = 0; t < ms; t = Date.now() - start) {
    const a = (2 * Math.PI * t) / 2000;
    await page.mouse.move(from.x + rx * Math.sin(a), from.y + ry * (1 - Math.cos(a)));
    await sleep(8);
  }
  const deltas = await page.evaluate(() => {
    window.__probe.recording = false;
    return window.__probe.deltas;
  });
  await page.mouse.up();
  return { p95: p95(deltas), frames: deltas.length };
}

// framesWhileDragging with the page's processor slowed `rate` times (Chromium's CPU throttling):
// a page with little room left in its frames misses them here, as it does on a busy host.
export async function framesWhileSlowed(page, rate, ...gesture) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Emulation.setCPUThrottlingRate', { rate });
  try {
    return await framesWhileDragging(page, ...gesture);
  } finally {
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: 1 });
    await cdp.detach();
  }
}

// The middle of an element's box on screen.
export async function middleOf(page, selector) {
  const box = await page.locator(selector).first().boundingBox();
  if (!box) throw new Error(`nothing on screen matches ${selector}`);
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

// The canvas program started headless in a private network namespace (its dictation endpoint takes
// a fixed port), on a home of its own, and its page in Chromium at the window's size. Saved boards
// of several shapes are loaded and written back normalised; the board's gestures, the drawer and
// the three listeners are driven for real and each is read back from the saved file, the panes and
// the home; then the program is started again on the same home in a D-Bus session with a Secret
// Service, where the custom theme is still there and a chat token leaves the board for the keyring.
import { execFile } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { expectDrawnInside } from '@belmorix/testing';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, expect, it } from 'vitest';
import type { CanvasDocument as Board, CardRecord as Card } from '../src/document/types.ts';
import { Canvas, windowSize } from './e2e/canvasPage.ts';

const run = promisify(execFile);
const here = dirname(fileURLToPath(import.meta.url));
const fixtures = join(here, 'fixtures');
const screenshots = process.env.CANVAS_SCREENSHOTS ?? resolve(here, '../../../build/ui-canvas-screenshots');
const chatTokenService = 'com.tindleworks.tessaly.chat-token';

// One home for both launches, so the second finds what the first left.
let canvas: Canvas;
let page: Page;

beforeAll(async () => {
  // Quick and plain shells in the panes.
  canvas = await Canvas.open({ shell: '/bin/sh' });
  page = canvas.page;
  mkdirSync(screenshots, { recursive: true });
});

afterAll(async () => {
  await canvas?.close();
});

const fixture = (name: string) => readFileSync(join(fixtures, name), 'utf8');
// The board of a first launch in a window of this size.
const firstLaunch = JSON.parse(fixture('first-launch.json')) as Board;
const savedText = () => canvas.savedText();
const saved = (): Board => canvas.saved();
const savedCard = (id: string) => saved().cards.find((c) => c.id === id);
const snap = (name: string) => page.screenshot({ path: join(screenshots, `${name}.png`) });
const button = (name: string) => page.getByRole('button', { name, exact: true });
const cardIds = () => page.locator('[data-card-id]').evaluateAll((els) => els.map((e) => e.getAttribute('data-card-id')));

// The page started afresh on a stored board, once its cards are drawn.
async function openOn(text: string): Promise<void> {
  await page.goto('about:blank');
  canvas.consoleLines.length = 0;
  canvas.writeBoard(text);
  await page.goto(canvas.address);
  await page.locator('[data-card-id]').first().waitFor();
}

// The page writes a loaded board back half a second after applying it.
async function openAndResave(text: string): Promise<Board> {
  await openOn(text);
  await expect.poll(savedText).not.toBe(text);
  return saved();
}

const center = (box: { x: number; y: number; width: number; height: number } | null) => {
  if (!box) throw new Error('the element is not drawn');
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
};

async function dragBy(from: { x: number; y: number }, dx: number, dy: number): Promise<void> {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(from.x + dx, from.y + dy, { steps: 6 });
  await page.mouse.up();
}

const titleOf = (id: string) => page.locator(`[data-card-id="${id}"] .card-title-bar .card-title`);
const inCard = (id: string, name: string) =>
  page.locator(`[data-card-id="${id}"]`).getByRole('button', { name, exact: true });

const boardArea = async () => {
  const box = await page.locator('.board').boundingBox();
  if (!box) throw new Error('the board area is not drawn');
  return box;
};
const snap20 = (v: number) => Math.round(v / 20) * 20;

// Where a board point is drawn in the window, under the saved view.
async function onScreen(point: { x: number; y: number }) {
  const area = await boardArea();
  const { panX, panY, scale } = saved().canvasView;
  return { x: area.x + point.x * scale + panX, y: area.y + point.y * scale + panY };
}

// A port's point on its card: outputs down the right edge, inputs down the left, below a 28-unit
// header, spread evenly.
const portPoint = (card: Card, index: number, count: number, side: 'output' | 'input') => ({
  x: card.x + (side === 'output' ? card.width : 0),
  y: card.y + 28 + ((card.height - 28) * (index + 1)) / (count + 1),
});

// ---------------------------------------------------------------------------------------------
// Saved boards

it('loads an older board without its retired kinds and bad records, writes it back normalised, and numbers new cards past its ids', async () => {
  const older = JSON.parse(fixture('older-board.json')) as Board;
  const written = await openAndResave(fixture('older-board.json'));
  const text = savedText()!;
  expect(text).toBe(JSON.stringify(JSON.parse(text)));
  expect(Object.keys(written)).toEqual([
    'version', 'cards', 'wires', 'canvasView', 'projects', 'focusedId', 'themeId', 'skinId', 'terminalAlpha',
    'customColors', 'showNavigator',
  ]);
  const [terminal, , , notes, newer] = older.cards;
  // The navigator it lacked is added, kept clear of the toolbar like every pinned navigator.
  const navigator = { ...firstLaunch.cards.at(-1)!, x: 52 };
  expect(written).toEqual({
    version: 1,
    cards: [terminal, notes, newer, navigator],
    wires: older.wires,
    canvasView: older.canvasView,
    projects: older.projects,
    focusedId: 'p12',
    themeId: 'nord',
    skinId: 'dark',
    terminalAlpha: 0.4,
    customColors: { ...firstLaunch.customColors, canvasBg: '#202020', cardBgAlpha: 0.8, chromeAlpha: 0.7 },
    showNavigator: true,
  });
  // The kind this build does not know is kept but not drawn; each record dropped is told.
  expect((await cardIds()).sort()).toEqual(['minimap-persistent', 'p12', 'p7']);
  expect(canvas.consoleLines.filter((line) => line.includes('dropped'))).toHaveLength(3);

  // Ids 7 and 12 were taken: the next card is 13, a terminal of the first open project, placed
  // about the middle of the visible board.
  await button('Terminal').click();
  const area = await boardArea();
  const { panX, panY, scale } = older.canvasView;
  await expect.poll(() => savedCard('p13')).toMatchObject({
    type: 'terminal',
    name: 'shell 2',
    projectId: 'proj1',
    width: 640,
    height: 480,
    x: snap20(-panX / scale + area.width / 2 / scale - 320),
    y: snap20(-panY / scale + area.height / 2 / scale - 240),
  });
  expect(saved().focusedId).toBe('p13');
});

it('moves a pinned navigator saved far below back into the window and shows the look it was saved with', async () => {
  const written = await openAndResave(fixture('pinned-navigator.json'));
  expect(written.cards.find((c) => c.type === 'minimap')).toMatchObject({ x: 52, y: windowSize.height - 180 - 10 });
  // The colours' own chrome opacity wins over the older top-level one.
  expect(written.customColors).toEqual({ ...firstLaunch.customColors, chromeAlpha: 0.5 });
  expect(written).toMatchObject({ skinId: 'light', themeId: 'no-such-theme', showNavigator: false });
  // A theme id that names no theme shows the first theme; the hidden navigator is not drawn.
  const root = await page.evaluate(() => ({
    skin: document.documentElement.dataset.theme,
    accent: document.documentElement.style.getPropertyValue('--accent'),
  }));
  expect(root).toEqual({ skin: 'light', accent: '#22d3ee' });
  expect(await cardIds()).toEqual(['p1']);
});

it('keeps the first-launch value of every field of the wrong type, numbers too large to be numbers included', async () => {
  const written = await openAndResave(fixture('hostile.json'));
  const [navigator] = firstLaunch.cards.slice(-1);
  expect(written).toEqual({
    ...firstLaunch,
    cards: [...firstLaunch.cards.slice(0, -1), { ...navigator, x: 52 }],
    projects: [],
    customColors: { ...firstLaunch.customColors, trimOpacity: 0 },
  });
});

it.each([
  ['a newer version', 'version-2.json'],
  ['a text cut short', 'cut-short.json'],
])('shows the first-launch board over %s, which the first save sets aside unread', async (_, name) => {
  const text = fixture(name);
  const before = new Set(readdirSync(canvas.dataDir));
  const since = Date.now();
  await openOn(text);
  expect((await cardIds()).sort()).toEqual(firstLaunch.cards.map((c) => c.id).sort());

  await page.locator('[data-card-id="preset-1003"] .card-body').click();
  await expect.poll(() => [null, text].includes(savedText())).toBe(false);
  expect(saved()).toEqual({ ...firstLaunch, focusedId: 'preset-1003' });
  const aside = readdirSync(canvas.dataDir).filter((f) => !before.has(f));
  expect(aside).toHaveLength(1);
  const ms = Number(/^canvas_state\.json\.(\d+)\.unread$/.exec(aside[0])?.[1]);
  expect(ms).toBeGreaterThanOrEqual(since);
  expect(ms).toBeLessThanOrEqual(Date.now());
  expect(readFileSync(join(canvas.dataDir, aside[0]), 'utf8')).toBe(text);
});

it('keeps a chat token in the board while no Secret Service can take it', async () => {
  const written = await openAndResave(fixture('chat-token.json'));
  expect(written.cards.find((c) => c.id === 'p8')).toMatchObject({ matrixHost: '127.0.0.1', matrixToken: 'syt_ZTJl_chat_token' });
  // The keyring refused it, so the record keeps it.
  await expect.poll(() => canvas.consoleLines.some((line) => line.startsWith('[canvas] set_chat_token p8 failed'))).toBe(true);
  await page.locator('[data-card-id="p8"] .card-body').click();
  await expect.poll(() => saved().focusedId).toBe('p8');
  expect(savedCard('p8')?.matrixToken).toBe('syt_ZTJl_chat_token');
});

// ---------------------------------------------------------------------------------------------
// The board's gestures, on three cards: a terminal p1 (0, 0, 400 × 300), a notes card p2
// (600, 0, 300 × 200) and a project browser p3 (0, 400, 200 × 300), under the view (100, 40, 1),
// which keeps their left edges clear of the toolbar.

it('opens the gesture board', async () => {
  const written = await openAndResave(fixture('board.json'));
  expect(written).toEqual(JSON.parse(fixture('board.json')));
});

it.each([
  ['east', 'e', 113, 0, { x: 0, y: 0, width: 520, height: 300 }],
  // Not below the terminal's 200 units.
  ['south', 's', 0, -150, { x: 0, y: 0, width: 520, height: 200 }],
  // Not below 280 units, with the right edge where it was.
  ['west', 'w', 300, 0, { x: 240, y: 0, width: 280, height: 200 }],
  ['north', 'n', 0, -47, { x: 240, y: -40, width: 280, height: 240 }],
])('resizes the terminal from its %s edge, on the grid', async (_, edge, dx, dy, frame) => {
  const handle = page.locator(`[data-card-id="p1"] [data-edge="${edge}"]`);
  await dragBy(center(await handle.boundingBox()), dx, dy);
  await expect.poll(() => savedCard('p1')).toMatchObject(frame);
});

it('drops a card dragged by its title bar on the grid, moved below the card it would cover', async () => {
  // (367, 53) snaps to (360, 60), over p1 (240, -40, 280 × 240): the smallest way out is down.
  await dragBy(center(await titleOf('p2').boundingBox()), -233, 53);
  await expect.poll(() => savedCard('p2')).toMatchObject({ x: 360, y: 220 });
});

it('raises the focused card a layer, where cards of the layer below no longer push it', async () => {
  await page.locator('[data-card-id="p3"] .card-body').click();
  await button('Bring forward (Layer 3)').click();
  await expect.poll(() => savedCard('p3')?.layer).toBe(3);
  expect(await button('Send backward (Layer 2)').count()).toBe(1);
  expect(await button('Bring forward (Layer 4)').count()).toBe(1);
  // Onto p1 and p2, which stay on layer 2: no nudge.
  await dragBy(center(await titleOf('p3').boundingBox()), 263, -387);
  await expect.poll(() => savedCard('p3')).toMatchObject({ x: 260, y: 20, layer: 3 });
});

it('pins a card where it is drawn, and unpins it onto the board under the view of that moment', async () => {
  await inCard('p2', 'Pin to viewport').click();
  await expect.poll(() => savedCard('p2')).toMatchObject({ x: 460, y: 260, pinned: true });
  const pinned = await page.locator('[data-card-id="p2"]').boundingBox();
  await button('Zoom in').click();
  await expect.poll(() => saved().canvasView.scale).toBeCloseTo(1.1, 9);
  const { panX, panY, scale } = saved().canvasView;
  // A pinned card does not follow the view.
  expect(await page.locator('[data-card-id="p2"]').boundingBox()).toEqual(pinned);
  await inCard('p2', 'Unpin from viewport').click();
  await expect.poll(() => savedCard('p2')).toMatchObject({
    x: snap20((460 - panX) / scale),
    y: snap20((260 - panY) / scale),
    pinned: false,
  });
});

it('zooms by presets and steps within 20 % to 200 %, always about the middle of the board area', async () => {
  const level = button('Zoom level — click for presets');
  const preset = async (percent: string) => {
    await level.click();
    await page.getByRole('menuitemradio', { name: percent, exact: true }).click();
  };
  // The board area is the window less its top and status bars, 32 and 24 px high.
  const area = await boardArea();
  expect([area.width, area.height]).toEqual([windowSize.width, windowSize.height - 56]);
  await preset('25%');
  await expect.poll(() => saved().canvasView.scale).toBe(0.25);
  // Every zoom so far was about the same point, so the view is as if zoomed once from (100, 40, 1).
  expect(saved().canvasView.panX).toBeCloseTo(area.width / 2 - (area.width / 2 - 100) * 0.25, 6);
  expect(saved().canvasView.panY).toBeCloseTo(area.height / 2 - (area.height / 2 - 40) * 0.25, 6);
  for (let i = 0; i < 3; ++i) await button('Zoom out').click();
  await expect.poll(() => saved().canvasView.scale).toBe(0.2);
  expect(await level.textContent()).toBe('20%');
  await preset('200%');
  await button('Zoom in').click();
  expect(await level.textContent()).toBe('200%');
  await preset('100%');
  await expect.poll(() => saved().canvasView.scale).toBe(1);
  expect(saved().canvasView.panX).toBeCloseTo(100, 6);
  expect(saved().canvasView.panY).toBeCloseTo(40, 6);
});

it('pans with a left drag under the pan tool, and with the middle button only under the select tool', async () => {
  // An empty place of the board.
  const empty = { x: 1200, y: 600 };
  const start = saved().canvasView;
  await dragBy(empty, 60, 30);
  await expect.poll(() => saved().canvasView.panX).toBeCloseTo(start.panX + 60, 6);
  await button('Select (V)').click();
  await dragBy(empty, 60, 30);
  await page.mouse.move(empty.x, empty.y);
  await page.mouse.down({ button: 'middle' });
  await page.mouse.move(empty.x - 40, empty.y, { steps: 6 });
  await page.mouse.up({ button: 'middle' });
  await expect.poll(() => saved().canvasView.panX).toBeCloseTo(start.panX + 20, 6);
  expect(saved().canvasView).toMatchObject({ panY: expect.closeTo(start.panY + 30, 6), scale: start.scale });
  await button('Pan (H)').click();
});

it('moves the cards with a pan and the navigator’s region over marks that stay, and a mark with its moved card', async () => {
  const card = page.locator('[data-card-id="p2"]');
  const region = page.locator('.navigator-region');
  const marks = page.locator('.navigator-card-rect');
  const markBoxes = async () => Promise.all((await marks.all()).map((m) => m.boundingBox()));
  const [cardBefore, regionBefore, marksBefore] = [await card.boundingBox(), await region.boundingBox(), await markBoxes()];
  expect(marksBefore).toHaveLength(3);

  await dragBy({ x: 1200, y: 600 }, -80, 40);
  const cardAfter = await expectDrawnInside(card, page.locator('.board'));
  expect(cardAfter.x - cardBefore!.x).toBeCloseTo(-80, 0);
  expect(cardAfter.y - cardBefore!.y).toBeCloseTo(40, 0);
  // The region shows the board's part in the window: it goes the other way, by the pan scaled into
  // the map, while the cards' marks stay where they are.
  const regionAfter = (await region.boundingBox())!;
  expect(regionAfter.x).toBeGreaterThan(regionBefore!.x);
  expect((regionAfter.x - regionBefore!.x) / (regionBefore!.y - regionAfter.y)).toBeCloseTo(2, 1);
  expect(await markBoxes()).toEqual(marksBefore);

  const movedFrom = savedCard('p2')!.x;
  await dragBy(center(await titleOf('p2').boundingBox()), -160, 0);
  await expect.poll(() => savedCard('p2')?.x).toBeLessThan(movedFrom);
  await expect.poll(markBoxes).not.toEqual(marksBefore);
  await expectDrawnInside(marks.nth(1), page.locator('.navigator-map'));
});

it('draws a wire from an output port to an input port, arranges the cards along it, and removes it with a click', async () => {
  await button('Show wires').click();
  expect(await button('Hide wires').count()).toBe(1);
  const from = await onScreen(portPoint(savedCard('p3')!, 0, 2, 'output'));
  const to = await onScreen(portPoint(savedCard('p1')!, 0, 3, 'input'));
  await dragBy(from, to.x - from.x, to.y - from.y);
  const wire = { id: 'p3-focus-p1-project-in', fromCardId: 'p3', fromPort: 'focus', toCardId: 'p1', toPort: 'project-in' };
  await expect.poll(() => saved().wires).toEqual([wire]);

  // p3 leads to p1; p2 has no wires: p2 and p3 in the first column, p1 in the second.
  await button('Arrange horizontal').click();
  await expect.poll(() => saved().canvasView).toEqual({ panX: 40, panY: 40, scale: 1 });
  await expect.poll(() => saved().cards.map(({ id, x, y }) => ({ id, x, y }))).toEqual([
    { id: 'p1', x: 400, y: 20 },
    { id: 'p2', x: 20, y: 20 },
    { id: 'p3', x: 20, y: 260 },
    { id: 'minimap-persistent', x: 52, y: 654 },
  ]);

  // A wire is a symmetric curve: its middle lies halfway between its ends.
  const start = await onScreen(portPoint(savedCard('p3')!, 0, 2, 'output'));
  const end = await onScreen(portPoint(savedCard('p1')!, 0, 3, 'input'));
  await page.mouse.click((start.x + end.x) / 2, (start.y + end.y) / 2);
  await expect.poll(() => saved().wires).toEqual([]);
});

it('arranges the cards in a grid of two columns, by rows from the top', async () => {
  await button('Arrange grid').click();
  await expect.poll(() => saved().cards.map(({ id, x, y }) => ({ id, x, y }))).toEqual([
    { id: 'p1', x: 340, y: 20 },
    { id: 'p2', x: 20, y: 20 },
    { id: 'p3', x: 20, y: 280 },
    { id: 'minimap-persistent', x: 52, y: 654 },
  ]);
});

it('centres the view where the navigator is clicked and pans by dragging its region', async () => {
  const map = page.locator('.navigator-map');
  expect(await map.locator('.navigator-count').textContent()).toBe('3');
  // The cards span (20, 20) to (620, 580); grown by 60 that is a box of 720 × 680 about (320, 300),
  // drawn in the middle of the map, which is the 250 × 180 card less its grip and margins.
  const k = Math.min((250 - 12) / 720, (180 - 10 - 12) / 680);
  const box = (await map.boundingBox())!;
  await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
  const centred = { panX: windowSize.width / 2 - 320, panY: (windowSize.height - 56) / 2 - 300 };
  // Within a pixel of the map's middle.
  await expect.poll(() => Math.abs(saved().canvasView.panX - centred.panX)).toBeLessThan(1.5 / k);
  expect(Math.abs(saved().canvasView.panY - centred.panY)).toBeLessThan(1.5 / k);
  const clicked = saved().canvasView;

  // The click that ends the drag does not centre the view again.
  await dragBy(center(await map.locator('.navigator-region').boundingBox()), 10, -5);
  await expect.poll(() => saved().canvasView.panX).toBeCloseTo(clicked.panX - 10 / k, 6);
  expect(saved().canvasView.panY).toBeCloseTo(clicked.panY + 5 / k, 6);
});

it('closes a card but never the last terminal, and flips the terminal to its back', async () => {
  await inCard('p1', 'Close').click();
  await inCard('p3', 'Close').click();
  await expect.poll(() => saved().cards.map((c) => c.id)).toEqual(['p1', 'p2', 'minimap-persistent']);
  await inCard('p1', 'Flip card').click();
  await expect.poll(() => savedCard('p1')?.flipped).toBe(true);
});

// ---------------------------------------------------------------------------------------------
// The settings drawer

const lightPalette = {
  canvasBg: '#f0f0f6', cardBg: '#ffffff', cardBgAlpha: 0.97, chromeColor: '#e4e2ee', chromeAlpha: 0.92,
  dotColor: '#6366f1', dotOpacity: 0.12, trimColor: '#6366f1', trimOpacity: 0.15,
};
const slateColors = {
  canvasBg: '#0f1219', cardBg: '#161b26', cardBgAlpha: 0.95, chromeColor: '#1e2534', chromeAlpha: 0.92,
  dotColor: '#3b82f6', dotOpacity: 0.1, trimColor: '#3b82f6', trimOpacity: 0.15,
};
const rootLook = () =>
  page.evaluate(() => {
    const root = document.documentElement;
    const value = (name: string) => root.style.getPropertyValue(name);
    return { skin: root.dataset.theme, accent: value('--accent'), canvasBg: value('--canvas-bg'), iconFilter: value('--icon-filter') };
  });
const drawer = () => page.getByRole('complementary', { name: 'Settings' });

it('switches the skin in the drawer, each with its own palette', async () => {
  await button('Settings').click();
  await expect.poll(() => drawer().getAttribute('class')).toMatch(/\bopen\b/);
  await drawer().getByRole('button', { name: 'Light', exact: true }).click();
  await expect.poll(() => saved()).toMatchObject({ skinId: 'light', customColors: lightPalette });
  // A light board turns the icons dark.
  expect(await rootLook()).toMatchObject({ skin: 'light', canvasBg: '#f0f0f6', iconFilter: 'brightness(0) opacity(0.6)' });
  await snap('skin-light');
  await drawer().getByRole('button', { name: 'Dark', exact: true }).click();
  await expect.poll(() => saved()).toMatchObject({ skinId: 'dark', customColors: firstLaunch.customColors });
  expect(await rootLook()).toMatchObject({ skin: 'dark', canvasBg: '#13111c', iconFilter: 'none' });
  await snap('skin-dark');
});

it('chooses a theme, takes a typed colour and clamps a typed percentage', async () => {
  await drawer().getByRole('button', { name: 'Slate', exact: true }).click();
  await expect.poll(() => saved()).toMatchObject({ themeId: 'slate', customColors: slateColors });
  expect((await rootLook()).accent).toBe('#3b82f6');

  const background = drawer().getByRole('textbox', { name: 'Background', exact: true });
  await background.fill('nope');
  await background.press('Enter');
  expect(await background.inputValue()).toBe('#0F1219');
  await background.fill('2a2f3b');
  await background.press('Enter');
  await expect.poll(() => saved().customColors.canvasBg).toBe('#2a2f3b');
  expect(await background.inputValue()).toBe('#2A2F3B');

  const transparency = drawer().getByRole('spinbutton', { name: 'Terminal background', exact: true });
  await transparency.fill('120');
  await expect.poll(() => saved().terminalAlpha).toBe(0.95);
});

it('saves the colours as a custom theme in the page storage, and resets to the dark palette', async () => {
  await drawer().getByRole('button', { name: '+ Save current as theme', exact: true }).click();
  await drawer().getByPlaceholder('Theme name…', { exact: true }).fill('  Night shift ');
  await drawer().getByPlaceholder('Theme name…', { exact: true }).press('Enter');
  await expect.poll(() => drawer().getByRole('button', { name: 'Night shift', exact: true }).count()).toBe(1);
  const stored = JSON.parse(readFileSync(join(canvas.dataDir, 'page_storage.json'), 'utf8')) as Record<string, string>;
  expect(JSON.parse(stored.tessaly_custom_themes)).toEqual([
    { name: 'Night shift', colors: { ...slateColors, canvasBg: '#2a2f3b' } },
  ]);
  await drawer().getByRole('button', { name: 'Reset to defaults', exact: true }).click();
  await expect.poll(() => saved().customColors).toEqual(firstLaunch.customColors);
  await drawer().getByRole('button', { name: 'Close', exact: true }).click();
  // Closed, it is out of reach.
  await expect.poll(() => drawer().count()).toBe(0);
});

// ---------------------------------------------------------------------------------------------
// The listeners, with real panes: terminals p1 and p5, blueprints bp-a and bp-b that wait for p1
// and bp-c that waits for p5.

const paneText = (id: string) => canvas.paneText(id);
const bytes = (text: string) => [...Buffer.from(text, 'utf8')];

it('opens the listeners board with a shell in each terminal', async () => {
  // Each terminal's body opens its own pane.
  await openAndResave(fixture('listeners.json'));
  await expect.poll(() => paneText('p1')).toMatch(/[$#] $/);
});

it('types text dictated to the canvas endpoint into the focused terminal, then Enter', async () => {
  const tls = join(canvas.dataDir, 'tls');
  const { token: dictateToken } = JSON.parse(readFileSync(join(tls, 'client_config.json'), 'utf8')) as { token: string };
  const { stdout } = await run('curl', [
    '-s', '-o', '/dev/null', '-w', '%{http_code}', '--cacert', join(tls, 'server.crt'),
    '-H', 'Content-Type: application/json', '-H', `Authorization: Bearer ${dictateToken}`,
    '--data-binary', JSON.stringify({ text: 'echo dictated-$((6 * 7))', enter: true }),
    'https://localhost:4000/dictate',
  ]);
  expect(stdout).toBe('200');
  // Only a command that ran prints the product.
  await expect.poll(() => paneText('p1')).toContain('dictated-42');
  expect(await paneText('p5')).not.toContain('dictated');
});

// Each drop lands a few pixels inside a terminal, beside the gap to the other one, so a drop
// position taken from the wrong origin misses its card.
it('types the paths of image files dropped on a terminal into its pane and focuses it', async () => {
  const drop = (paths: string[], position: { x: number; y: number }) =>
    canvas.call('plugin:event|emit', { event: 'window:file-drop', payload: { paths, position } });
  const right = (await page.locator('[data-card-id="p5"]').boundingBox())!;
  expect(await drop(['/tmp/e2e/board.PNG', '/tmp/e2e/notes.txt', '/tmp/e2e/photo.jpeg'], { x: right.x + 5, y: right.y + 5 }))
    .toEqual({ status: 200, body: null });
  await expect.poll(() => paneText('p5')).toContain('/tmp/e2e/board.PNG /tmp/e2e/photo.jpeg');
  expect(await paneText('p5')).not.toContain('notes.txt');
  await expect.poll(() => saved().focusedId).toBe('p5');

  const left = (await page.locator('[data-card-id="p1"]').boundingBox())!;
  await drop(['/tmp/e2e/shot.webp'], { x: left.x + left.width - 5, y: left.y + left.height - 5 });
  await expect.poll(() => paneText('p1')).toContain('/tmp/e2e/shot.webp');
  await expect.poll(() => saved().focusedId).toBe('p1');
  expect(await paneText('p1')).not.toContain('board.PNG');
  expect(await paneText('p5')).not.toContain('shot.webp');
});

it('runs the blueprints that wait for a terminal when its shell exits', async () => {
  // The dropped path is still on its command line: the line is erased first (^U).
  expect((await canvas.call('write_pane', { id: 'p1', data: bytes('\x15exit\r') })).status).toBe(200);
  await expect.poll(() => ['ran-a', 'ran-b'].filter((f) => existsSync(join(canvas.home, f)))).toEqual(['ran-a', 'ran-b']);
  expect(readFileSync(join(canvas.home, 'ran-a'), 'utf8')).toBe('a\n');
  expect(existsSync(join(canvas.home, 'ran-c'))).toBe(false);
});

// ---------------------------------------------------------------------------------------------
// The program started again on the same home, in a D-Bus session with a Secret Service.

it('finds the custom theme again after a relaunch, and moves a chat token from the board to the keyring', async () => {
  const bus = join(canvas.home, 'bus');
  await canvas.relaunch({
    exe: join(fixtures, 'keyring-session.sh'),
    env: { KEYRING_PROGRAM: canvas.exe, KEYRING_BUS_FILE: bus },
    board: fixture('chat-token.json'),
  });
  await page.goto(canvas.address);

  await expect.poll(() => Object.keys(savedCard('p8')!)).not.toContain('matrixToken');
  expect(savedCard('p8')).toMatchObject({ matrixHost: '127.0.0.1', matrixApiPort: 8008 });
  const { stdout } = await run('secret-tool', ['lookup', 'service', chatTokenService, 'account', 'p8'], {
    env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: readFileSync(bus, 'utf8') },
  });
  expect(stdout).toBe('syt_ZTJl_chat_token');

  await button('Settings').click();
  await drawer().getByRole('button', { name: 'Night shift', exact: true }).click();
  await expect.poll(() => saved().customColors).toEqual({ ...slateColors, canvasBg: '#2a2f3b' });
});

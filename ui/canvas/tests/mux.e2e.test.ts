// The mux card against the real program: a board of one mux card whose panes run real bash
// shells. Typed commands print in their pane; splits, closes and workspaces change the panes the
// back end holds; a workspace drawn again replays its panes; a view made again (the card pinned)
// starts over; and once the card is closed none of its panes is left in the back end.
import type { Locator, Page } from 'playwright-core';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { Canvas, cardFrame } from './e2e/canvasPage.ts';

const board = {
  version: 1,
  cards: [{ id: 'm1', type: 'mux', x: 80, y: 40, width: 1160, height: 640, name: 'Mux', projectId: '', ...cardFrame }],
  wires: [],
  canvasView: { panX: 0, panY: 0, scale: 1 },
  projects: [{ id: 'proj1', name: 'default', collapsed: false, color: 'cyan' }],
  focusedId: 'm1',
  showNavigator: false,
};

let canvas: Canvas;
let page: Page;

beforeAll(async () => {
  // The login shells' own prompt, whatever the machine's profile sets.
  canvas = await Canvas.open({ shell: '/bin/bash', board, files: { '.bash_profile': "PS1='mux$ '\n" } });
  page = canvas.page;
  await page.goto(canvas.address);
});

afterAll(async () => {
  await canvas?.close();
});

const paneText = (id: string) => canvas.paneText(id);
const card = () => page.locator('[data-card-id="m1"]');
const panes = () => card().locator('[data-mux-pane]');
const paneIds = () => panes().evaluateAll((els) => els.map((e) => e.getAttribute('data-mux-pane')!));
const pane = (id: string) => card().locator(`[data-mux-pane="${id}"]`);
const tabs = () => card().getByRole('tab');
const tab = (name: string) => tabs().filter({ hasText: name });
const screen = (id: string) => pane(id).locator('.xterm-rows');
const paneButton = (id: string, name: string) => pane(id).getByRole('button', { name, exact: true });
const focused = (l: Locator) => () => l.evaluate((e) => e.classList.contains('focused'));
const prompted = (id: string) => expect.poll(() => paneText(id)).toContain('mux$ ');

async function typeInto(id: string, command: string): Promise<void> {
  await pane(id).locator('.mux-pane-body').click();
  await page.keyboard.type(command);
  await page.keyboard.press('Enter');
}

let main: string[] = [];

it('starts with workspace "main" of two shells side by side, the second one dotted by its prompt', async () => {
  await expect.poll(paneIds).toHaveLength(2);
  main = await paneIds();
  for (const id of main) expect(id).toMatch(/^mux-m1-\d+-[0-9a-z]+$/);
  await expect.poll(() => tabs().allTextContents()).toEqual(['main']);
  for (const id of main) await prompted(id);
  await expect.poll(focused(pane(main[0]!))).toBe(true);
  await expect.poll(() => pane(main[1]!).locator('.mux-activity').count()).toBe(1);
  await expect.poll(() => pane(main[0]!).locator('.mux-activity').count()).toBe(0);
  // The only tab has no "×"; panes of a workspace of two do.
  await expect.poll(() => tab('main').getByRole('button').count()).toBe(0);
  await expect.poll(() => paneButton(main[0]!, 'Close pane').count()).toBe(1);
});

it('runs a typed command in the pane clicked, which takes the focus and loses its dot', async () => {
  await typeInto(main[1]!, 'echo mux-$((6*7))');
  await expect.poll(() => screen(main[1]!).textContent()).toContain('mux-42');
  await expect.poll(focused(pane(main[1]!))).toBe(true);
  await expect.poll(() => pane(main[1]!).locator('.mux-activity').count()).toBe(0);
  expect(await paneText(main[0]!)).not.toContain('mux-42');
});

it('asks for the native menu of the pane clicked with the secondary button, with its selection', async () => {
  // The emulator's screen lies over its rows: the pointer goes to where the row is drawn.
  const row = await screen(main[1]!).locator('div', { hasText: /^mux-42\s*$/ }).boundingBox();
  if (!row) throw new Error('the output line is not drawn');
  await page.mouse.dblclick(row.x + 8, row.y + row.height / 2);
  const menu = page.waitForRequest('**/ipc/show_terminal_context_menu');
  await page.mouse.click(row.x + 8, row.y + row.height / 2, { button: 'right' });
  expect((await menu).postDataJSON()).toEqual({ paneId: main[1], selection: 'mux-42' });
});

it('splits a pane right into a split in a split, then down, and closes what it added', async () => {
  await paneButton(main[1]!, 'Split right').click();
  await expect.poll(paneIds).toHaveLength(3);
  const right = (await paneIds()).find((id) => !main.includes(id))!;
  await expect.poll(focused(pane(right))).toBe(true);
  await expect.poll(() => pane(right).locator('.mux-activity').count()).toBe(0);
  await expect.poll(() => card().locator('[data-group]').count()).toBe(2);
  await prompted(right);

  await paneButton(right, 'Split down').click();
  await expect.poll(paneIds).toHaveLength(4);
  const below = (await paneIds()).find((id) => !main.includes(id) && id !== right)!;
  await expect.poll(() => card().locator('[data-group]').count()).toBe(3);
  await prompted(below);
  await typeInto(below, 'echo below-$((2+3))');
  await expect.poll(() => screen(below).textContent()).toContain('below-5');

  await paneButton(below, 'Close pane').click();
  await paneButton(right, 'Close pane').click();
  await expect.poll(paneIds).toEqual(main);
  await expect.poll(() => card().locator('[data-group]').count()).toBe(1);
  // The closed panes are gone from the back end; the kept one still shows its output.
  expect(await paneText(below)).toBe('');
  expect(await paneText(right)).toBe('');
  await expect.poll(() => screen(main[1]!).textContent()).toContain('mux-42');
});

let second: string[] = [];

it('adds a workspace, draws only it, and replays the first one when its tab is chosen again', async () => {
  await card().getByRole('button', { name: 'New workspace' }).click();
  await expect.poll(() => tabs().allTextContents()).toEqual(['main×', 'ws2×']);
  await expect.poll(() => tab('ws2').getAttribute('aria-selected')).toBe('true');
  await expect.poll(paneIds).toHaveLength(2);
  second = await paneIds();
  expect(second.some((id) => main.includes(id))).toBe(false);
  for (const id of second) await prompted(id);
  await typeInto(second[0]!, 'echo second-$((3*3))');
  await expect.poll(() => screen(second[0]!).textContent()).toContain('second-9');

  // The first workspace's shells ran on while it was not drawn.
  expect(await paneText(main[1]!)).toContain('mux-42');
  await tab('main').click();
  await expect.poll(paneIds).toEqual(main);
  await expect.poll(() => screen(main[1]!).textContent()).toContain('mux-42');
});

it('renames a tab by double-click, keeping the name for blanks', async () => {
  const field = card().locator('.mux-tab-input');
  await tab('ws2').locator('.mux-tab-label').dblclick();
  await field.fill('  build  ');
  await field.press('Enter');
  await expect.poll(() => tabs().allTextContents()).toEqual(['main×', 'build×']);
  await tab('build').locator('.mux-tab-label').dblclick();
  await field.fill('   ');
  await field.press('Escape');
  await expect.poll(() => tabs().allTextContents()).toEqual(['main×', 'build×']);
});

it('closes a workspace with its panes and tells its counts on the back', async () => {
  await tab('build').getByRole('button', { name: 'Close build' }).click();
  await expect.poll(() => tabs().allTextContents()).toEqual(['main']);
  for (const id of second) expect(await paneText(id)).toBe('');
  expect(await paneText(main[0]!)).toContain('mux$ ');

  await card().getByRole('button', { name: 'Flip card' }).click();
  const back = card().locator('.mux-back');
  await expect.poll(() => back.locator('.mux-back-count').allTextContents()).toEqual(['WORKSPACES1', 'PANES2']);
  await expect.poll(() => back.locator('.mux-back-row').allTextContents()).toEqual(['main2 panes']);
  await back.getByRole('button', { name: '↩' }).click();
  await expect.poll(() => card().getAttribute('class')).not.toMatch(/flipped/);
});

it('starts over with panes of its own when its view is made again, closing the old ones', async () => {
  await card().getByRole('button', { name: 'Pin to viewport' }).click();
  await expect.poll(async () => (await paneIds()).filter((id) => !main.includes(id))).toHaveLength(2);
  for (const id of main) await expect.poll(() => paneText(id)).toBe('');
  main = await paneIds();
  for (const id of main) await prompted(id);
  await expect.poll(() => tabs().allTextContents()).toEqual(['main']);
});

it('leaves no pane in the back end once the card is closed', async () => {
  for (const id of main) expect(await paneText(id)).not.toBe('');
  await card().getByRole('button', { name: 'Close', exact: true }).click();
  await expect.poll(() => card().count()).toBe(0);
  for (const id of main) await expect.poll(() => paneText(id)).toBe('');
  expect(canvas.consoleLines.filter((line) => /failed|error/i.test(line))).toEqual([]);
});

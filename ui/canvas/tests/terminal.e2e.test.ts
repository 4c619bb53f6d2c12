// The terminal card against the real program: a board of one terminal card whose pane runs a real
// bash. Its first display creates the pane at the size the emulator fits, a reload replays the
// pane instead of starting a second shell, a pasted multi-line text waits for Enter, and the
// menu's paste event types into this card only.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { Canvas, cardFrame } from './e2e/canvasPage.ts';

const board = {
  version: 1,
  cards: [{ id: 't1', type: 'terminal', x: 40, y: 40, width: 640, height: 480, name: 'shell 1', projectId: 'proj1', ...cardFrame }],
  wires: [],
  canvasView: { panX: 0, panY: 0, scale: 1 },
  projects: [{ id: 'proj1', name: 'default', collapsed: false, color: 'cyan' }],
  focusedId: 't1',
  showNavigator: false,
};

let canvas: Canvas;
let page: Page;
const creates: unknown[] = [];

beforeAll(async () => {
  // A prompt of our own, whatever the machine's profile sets.
  canvas = await Canvas.open({ shell: '/bin/bash', board, files: { '.bash_profile': "PS1='term$ '\n" } });
  page = canvas.page;
  page.on('request', (r) => {
    if (new URL(r.url()).pathname === '/ipc/create_pane') creates.push(r.postDataJSON());
  });
  await page.goto(canvas.address);
});

afterAll(async () => {
  await canvas?.close();
});

// What the pane has printed, as the back end keeps it.
const paneText = () => canvas.paneText('t1');
const screenText = () => page.locator('[data-card-id="t1"] .xterm-rows').innerText();
const screenRows = () => page.locator('[data-card-id="t1"] .xterm-rows > div').count();
const prompts = async () => (await paneText()).split('term$ ').length - 1;

it('creates the pane at the fitted size on first display and draws a typed command’s output', async () => {
  await expect.poll(prompts).toBe(1);
  expect(creates).toHaveLength(1);
  const { id, rows, cols } = creates[0] as { id: string; rows: number; cols: number };
  expect(id).toBe('t1');
  // The emulator fitted the body of a 640 × 480 card, not its default 80 × 24.
  expect(await screenRows()).toBe(rows);
  expect([rows, cols]).not.toEqual([24, 80]);
  await page.locator('[data-card-id="t1"] .terminal-card-body').click();
  await page.keyboard.type('stty size');
  await page.keyboard.press('Enter');
  await expect.poll(screenText).toContain(`${rows} ${cols}`);
});

it('replays the running pane after a reload and starts no second shell', async () => {
  // The page drops the token from its address once read, so it is opened anew at the printed one.
  await page.goto('about:blank');
  await page.goto(canvas.address);
  await expect.poll(screenText).toMatch(/stty size\s+\d+ \d+/);
  await page.locator('[data-card-id="t1"] .terminal-card-body').click();
  await page.keyboard.type('echo after-$((40+2))');
  await page.keyboard.press('Enter');
  await expect.poll(paneText).toContain('after-42');
  expect(creates).toHaveLength(1);
  expect(await prompts()).toBe(3);
});

it('runs a pasted multi-line text only when Enter is pressed', async () => {
  await page.locator('[data-card-id="t1"] textarea').evaluate((textarea) => {
    const data = new DataTransfer();
    data.setData('text/plain', 'echo one-$((1))\necho two-$((2))');
    textarea.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
  });
  await expect.poll(paneText).toContain('echo two-$((2))');
  expect(await paneText()).not.toContain('one-1');
  await page.keyboard.press('Enter');
  await expect.poll(paneText).toMatch(/one-1\r\ntwo-2\r\n/);
});

it('types the menu’s paste into its own pane only, and takes the keyboard', async () => {
  const emit = (payload: unknown) => canvas.invoke('plugin:event|emit', { event: 'terminal:paste', payload });
  await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
  await emit({ pane_id: 'elsewhere', text: 'echo not-this-$((3))' });
  await emit({ pane_id: 't1', text: 'echo this-$((4))' });
  await expect.poll(paneText).toContain('echo this-$((4))');
  expect(await paneText()).not.toContain('not-this');
  const focusedPane = () => page.evaluate(() => document.activeElement?.closest('[data-pane-id]')?.getAttribute('data-pane-id'));
  await expect.poll(focusedPane).toBe('t1');
  await page.keyboard.press('Enter');
  await expect.poll(paneText).toContain('this-4\r\n');
  expect(canvas.consoleLines.filter((l) => /failed/.test(l))).toEqual([]);
});

// The blueprint card against the real program: a blueprint typed into the yaml view, checked by
// the back end's own reader, run to its end through the real runner with each step's output in
// its tab, edited through the steps view and the back face, and a second blueprint stopped while
// one of its steps sleeps.
import type { Locator, Page } from 'playwright-core';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { Canvas, cardFrame } from './e2e/canvasPage.ts';

// A board with the blueprint card alone (the navigator joins it on load).
const blueprintRecord = {
  id: 'bp',
  type: 'blueprint',
  x: 100,
  y: 0,
  width: 440,
  height: 640,
  name: 'Blueprint',
  projectId: '',
  ...cardFrame,
  recipe: '',
};

const finishing = [
  'version: 1',
  'name: e2e run',
  'nodes:',
  '  - id: hello',
  '    name: Hello',
  `    run: echo "shell is $0"; printf 'one\\ntwo\\n'`,
  '  - id: broken',
  '    name: Broken',
  '    run: echo about to fail >&2; exit 3',
  '    depends_on: [hello]',
  '  - id: after',
  '    name: After',
  '    run: echo never',
  '    depends_on: [broken]',
  '',
].join('\n');

const napping = [
  'name: napper',
  'nodes:',
  '  - id: first',
  '    name: First',
  '    run: echo first',
  '  - id: nap',
  '    name: Nap',
  '    run: seq 1 30; echo napping; sleep 30; echo woke',
  '    depends_on: [first]',
  '  - id: last',
  '    name: Last',
  '    run: echo never',
  '    depends_on: [nap]',
  '',
].join('\n');

let canvas: Canvas;
let page: Page;

beforeAll(async () => {
  // The runner starts every step with this shell. The page's own failure lines are kept; a failed
  // check shows in the console as a 400 answer too.
  canvas = await Canvas.open({
    shell: '/bin/bash',
    board: { version: 1, cards: [blueprintRecord], wires: [], canvasView: { panX: 40, panY: 40, scale: 1 } },
    console: /^\[(canvas|CardErrorBoundary)\]/,
  });
  page = canvas.page;
  await page.goto(canvas.address);
});

afterAll(async () => {
  await canvas?.close();
});

const card = () => page.locator('[data-card-id="bp"]');
const front = () => card().locator('.card-front');
const button = (name: string | RegExp) => front().getByRole('button', { name, exact: true });
const title = () => front().locator('.card-title-bar .card-title');
const yaml = () => front().getByRole('textbox', { name: 'Blueprint YAML' });
const runDot = () => front().locator('.bp-run-dot');
const stripStatus = () => front().locator('.bp-strip .bp-dot').evaluateAll((dots) => dots.map((d) => d.getAttribute('data-status')));
const tab = (name: string) => front().getByRole('tab', { name, exact: true });
const logOf = async (name: string) => {
  await tab(name).click();
  return front().getByRole('tabpanel').locator('div').allTextContents();
};
const savedRecipe = () => canvas.saved().cards.find((c) => c.id === 'bp')?.recipe;

// Key by key for a short text; a long one arrives as one typed insertion, as a paste would.
async function typeOver(area: Locator, text: string) {
  await area.click();
  await page.keyboard.press('Control+A');
  await page.keyboard.press('Delete');
  if (text.length < 60) await area.pressSequentially(text);
  else await page.keyboard.insertText(text);
}

it('checks a blueprint typed in the yaml view and runs it to its end, each step with its output', async () => {
  await expect.poll(() => title().textContent()).toBe('Blueprint');
  expect(await button('▶ Run').isDisabled()).toBe(true);
  await button(/^yaml$/i).click();

  await typeOver(yaml(), 'nodes:\n  - id: a\n    depends_on: [zz]');
  await expect.poll(() => front().locator('.bp-yaml-error').textContent()).toBe("Node 'a' depends_on unknown id 'zz'");
  expect(await button('▶ Run').isDisabled()).toBe(true);

  await typeOver(yaml(), finishing);
  await expect.poll(() => title().textContent()).toBe('e2e run');
  expect(await front().locator('.bp-yaml-error').count()).toBe(0);
  await button('▶ Run').click();
  await expect.poll(() => runDot().getAttribute('data-status')).toBe('failed');
  expect(await stripStatus()).toEqual(['success', 'failed', 'skipped']);
  expect(await logOf('Hello')).toEqual(['shell is /bin/bash', 'one', 'two']);
  expect(await logOf('Broken')).toEqual(['about to fail']);
  expect(await front().getByRole('tabpanel').textContent()).toContain('about to fail');
  await tab('After').click();
  expect(await front().getByRole('tabpanel').textContent()).toBe('No output yet');
  await expect.poll(savedRecipe).toBe(finishing);
});

it('adds a step with its command through the steps view and names the blueprint on the back face', async () => {
  await button(/^steps$/i).click();
  await front().getByRole('button', { name: '+ Add Step' }).click();
  const field = front().getByPlaceholder('$ command…');
  await field.waitFor();
  await field.pressSequentially('echo added');
  await page.keyboard.press('Enter');
  await expect.poll(() => front().locator('.bp-step-name').allTextContents()).toContain('Step 4');
  await expect.poll(savedRecipe).toBe(`${finishing}  - id: step4\n    type: shell\n    name: "Step 4"\n    run: "echo added"\n`);

  await button('Flip card').click();
  const back = card().locator('.card-back');
  const name = back.getByRole('textbox', { name: 'Pipeline Name' });
  // Read from the text once, when the card was first drawn: it was empty then.
  expect(await name.inputValue()).toBe('Blueprint');
  await name.fill('Deploy: #1');
  await name.press('Enter');
  await back.getByText('✓').waitFor();
  expect(await back.locator('.bp-back-tile strong').allTextContents()).toEqual(['4', '18']);
  await back.getByRole('button', { name: 'Flip card' }).click();
  // The back end's reader gives the name back as typed.
  await expect.poll(() => title().textContent()).toBe('Deploy: #1');
});

it('stops a run in the middle of a sleeping step and shows it cancelled once the runner ends it', async () => {
  await button(/^yaml$/i).click();
  await typeOver(yaml(), napping);
  await expect.poll(() => title().textContent()).toBe('napper');
  await button('▶ Run').click();
  await expect.poll(stripStatus).toEqual(['success', 'running', 'pending']);
  // The running step's tab is brought forward with its output.
  await expect.poll(() => front().getByRole('tab', { selected: true }).textContent()).toBe('Nap');
  const panel = front().getByRole('tabpanel');
  await expect.poll(() => panel.locator('div').last().textContent()).toBe('napping');
  // More lines than the panel shows: it keeps its end in sight.
  expect(await panel.evaluate((e) => e.scrollHeight > e.clientHeight && e.scrollTop + e.clientHeight >= e.scrollHeight - 1)).toBe(true);
  expect(await runDot().getAttribute('data-status')).toBe('running');

  const stop = button('■ Stop');
  expect(await stop.getAttribute('title')).toBe('Cancel run');
  const stoppedAt = Date.now();
  await stop.click();
  await expect.poll(() => runDot().getAttribute('data-status')).toBe('cancelled');
  expect(Date.now() - stoppedAt).toBeLessThan(10000);
  expect(await stripStatus()).toEqual(['success', 'failed', 'pending']);
  expect(await logOf('Nap')).toEqual([...Array.from({ length: 30 }, (_, i) => String(i + 1)), 'napping', '[cancelled]']);
  expect(await button('▶ Run').isEnabled()).toBe(true);
  expect(canvas.consoleLines).toEqual([]);
});

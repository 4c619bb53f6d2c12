// The notes, to-do and project-browser cards in Chromium against the canvas program started
// headless on a home of its own: the notes' rendering and what it refuses to run, a to-do list
// and project changes made with the mouse and keyboard, then the program started again on the
// same home, where the list and the projects are still there.
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { Canvas, cardFrame as frame } from './e2e/canvasPage.ts';

// Side by side under a view that keeps them clear of the toolbar.
const board = {
  version: 1,
  cards: [
    { id: 'p2', type: 'markdown-pad', x: 0, y: 0, width: 400, height: 360, name: 'notes', projectId: '', ...frame },
    { id: 'p3', type: 'todo', x: 420, y: 0, width: 260, height: 360, name: 'todos', projectId: '', ...frame },
    { id: 'p4', type: 'projectbrowser', x: 700, y: 0, width: 240, height: 400, name: 'projects', projectId: '', ...frame },
    { id: 'p1', type: 'terminal', x: 960, y: 0, width: 300, height: 240, name: 'shell 1', projectId: 'proj1', ...frame },
  ],
  wires: [],
  canvasView: { panX: 100, panY: 40, scale: 1 },
  projects: [{ id: 'proj1', name: 'default', collapsed: false, color: 'cyan' }],
  focusedId: 'p1',
};

let canvas: Canvas;
let page: Page;
let storageFile = '';

// The page of the running launch, once its to-do list takes items.
async function open(): Promise<void> {
  await page.goto(canvas.address);
  await page.locator('[data-card-id="p3"] .todo-composer input:not([disabled])').first().waitFor();
}

beforeAll(async () => {
  canvas = await Canvas.open({ shell: '/bin/sh', board });
  page = canvas.page;
  storageFile = join(canvas.dataDir, 'page_storage.json');
  await open();
});

afterAll(async () => {
  await canvas?.close();
});

const card = (id: string) => page.locator(`[data-card-id="${id}"]`);
const saved = () => canvas.saved();
const storedTodos = () => {
  if (!existsSync(storageFile)) return null;
  const kept = JSON.parse(readFileSync(storageFile, 'utf8')) as Record<string, string>;
  const list = kept['tessaly-todos-p3'];
  return list === undefined ? null : (JSON.parse(list) as { id: string; text: string; done: boolean; agentTag: string }[]);
};

async function expectDefaultNotes(): Promise<void> {
  const body = card('p2').locator('.markdown-body');
  expect(await body.locator('h1').textContent()).toBe('Notes');
  expect(await body.locator('p strong').textContent()).toBe('markdown');
  expect(await body.locator('ul > li').allTextContents()).toEqual(['Bullet lists work', 'inline code too']);
  expect(await body.locator('pre code').textContent()).toBe('code blocks\n');
}

it('shows the notes’ default text rendered, and runs no script pasted into them', async () => {
  await expectDefaultNotes();
  // Seen before the image's own handler, which would run in the same dispatch.
  await page.evaluate(() =>
    document.addEventListener('error', (e) => {
      if ((e.target as Element).tagName === 'IMG') (window as { imageFailed?: boolean }).imageFailed = true;
    }, true),
  );
  await card('p2').locator('.markdown-body').dblclick();
  await card('p2').locator('textarea').fill(
    [
      '## Pasted',
      '<img src="/no-such-image.png" onerror="window.ranPasted = \'img\'">',
      '<script>window.ranPasted = "script"</script>',
      '<svg><animate onbegin="window.ranPasted = \'svg\'" attributeName="x" dur="1s"></animate></svg>',
    ].join('\n'),
  );
  await card('p2').getByRole('button', { name: 'preview', exact: true }).click();
  expect(await card('p2').locator('.markdown-body h2').textContent()).toBe('Pasted');
  // The image has failed to load: an error handler would have run by now.
  await page.waitForFunction(() => (window as { imageFailed?: boolean }).imageFailed === true);
  expect(await page.evaluate(() => (window as { ranPasted?: string }).ranPasted ?? null)).toBeNull();
});

it('keeps to-do items added, checked and moved with the mouse in the page storage', async () => {
  const todo = card('p3');
  const text = todo.getByPlaceholder('add task...', { exact: true });
  await text.fill('write the report');
  await todo.getByPlaceholder('@agent', { exact: true }).fill('@claude');
  await text.press('Enter');
  await text.fill('call the bank');
  await text.press('Enter');
  await todo.getByRole('checkbox', { name: 'call the bank' }).click();
  expect(await todo.locator('.todo-count').textContent()).toBe('1/2');

  // The handle of the lower item onto the upper one: it takes its place.
  const handle = (await todo.locator('.todo-row', { hasText: 'write the report' }).locator('.todo-handle').boundingBox())!;
  const onto = (await todo.locator('.todo-row', { hasText: 'call the bank' }).boundingBox())!;
  await page.mouse.move(handle.x + handle.width / 2, handle.y + handle.height / 2);
  await page.mouse.down();
  await page.mouse.move(onto.x + onto.width / 2, onto.y + onto.height / 2, { steps: 5 });
  await page.mouse.move(onto.x + onto.width / 2, onto.y + onto.height + 200, { steps: 5 });
  await page.mouse.up();

  await expect.poll(storedTodos).toMatchObject([
    { id: 'td1', text: 'write the report', done: false, agentTag: 'claude' },
    { id: 'td2', text: 'call the bank', done: true, agentTag: '' },
  ]);
});

it('renames a project, adds one and moves the terminal to it from the project browser', async () => {
  const projects = card('p4');
  await projects.locator('.pb-project-name', { hasText: 'default' }).dblclick();
  await projects.getByRole('textbox').fill('  backend ');
  await projects.getByRole('textbox').press('Enter');
  await projects.getByRole('button', { name: 'New project', exact: true }).click();
  const row = projects.locator('.pb-card', { hasText: 'shell 1' });
  await row.hover();
  await row.getByTitle('Move to project', { exact: true }).selectOption({ label: 'project 2' });
  expect(await projects.locator('.pb-projects > li').nth(1).locator('.pb-card-name').allTextContents()).toEqual(['shell 1']);
  await expect.poll(() => saved().projects).toEqual([
    { id: 'proj1', name: 'backend', collapsed: false, color: 'cyan' },
    { id: 'proj2', name: 'project 2', collapsed: false, color: 'green' },
  ]);
  await expect.poll(() => saved().cards.find((c) => c.id === 'p1')?.projectId).toBe('proj2');
});

it('finds the to-do list and the projects again after a relaunch on the same home, and numbers new items past the stored ones', async () => {
  await canvas.relaunch();
  await open();

  const todo = card('p3');
  expect(await todo.locator('.todo-text').allTextContents()).toEqual(['write the report', 'call the bank']);
  expect(await todo.getByRole('checkbox', { name: 'call the bank' }).getAttribute('aria-checked')).toBe('true');
  const text = todo.getByPlaceholder('add task...', { exact: true });
  await text.fill('after the relaunch');
  await text.press('Enter');
  await expect.poll(() => storedTodos()?.map((i) => i.id)).toEqual(['td3', 'td1', 'td2']);

  const names = card('p4').locator('.pb-projects > li');
  expect(await names.locator('.pb-project-name').allTextContents()).toEqual(['backend', 'project 2']);
  expect(await names.nth(0).locator('.pb-none').textContent()).toBe('no cards');
  expect(await names.nth(1).locator('.pb-card-name').allTextContents()).toEqual(['shell 1']);
  // The notes start over.
  await expectDefaultNotes();
});

// The Library and Import tabs of thinkrel started headless beside its real server and the real
// hub (see harness.ts): the inbox's files found at start and scanned again, a local git repository
// imported, files uploaded through the browser's prompt, and the documents browsed by filter,
// searched, opened and deleted. A screenshot of each view is left for people to look at.
import { execFileSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { startThinkrel, type Thinkrel } from './harness.ts';

let t: Thinkrel;
const meeting = '# Meeting notes\nWe agreed on the quarterly plan.\n';

function write(path: string, text: string) {
  mkdirSync(join(path, '..'), { recursive: true });
  writeFileSync(path, text);
}

// A repository of two Markdown files and one text file, on branch main.
function repository(dir: string) {
  write(join(dir, 'guide.md'), '# Guide\nThe zephyrine procedure starts with a checklist.\n');
  write(join(dir, 'docs/setup.md'), '# Setup\nInstall the tools first.\n');
  write(join(dir, 'notes.txt'), 'not matched by the pattern\n');
  const git = (...args: string[]) =>
    execFileSync('git', args, {
      cwd: dir,
      env: { ...process.env, GIT_AUTHOR_NAME: 't', GIT_AUTHOR_EMAIL: 't@t', GIT_COMMITTER_NAME: 't', GIT_COMMITTER_EMAIL: 't@t' },
    });
  git('init', '-q', '-b', 'main');
  git('add', '.');
  git('commit', '-q', '-m', 'handbook');
}

beforeAll(async () => {
  t = await startThinkrel((home) => {
    write(join(home, 'KnowledgeBase/inbox/meeting-notes.md'), meeting);
    write(join(home, 'KnowledgeBase/inbox/contacts.csv'), 'name,role\nAda,engineer\n');
    repository(join(home, 'repos/handbook'));
    write(join(home, 'upload/plan.txt'), 'Plan for the launch, week by week.\n');
    write(join(home, 'upload/copy.md'), meeting);
  });
});

afterAll(async () => {
  await t?.close();
});

const page = () => t.page;
const button = (name: string) => page().getByRole('button', { name, exact: true });
const panel = (title: string) => page().locator('section', { has: page().locator('.panel-title', { hasText: title }) });
const titles = () => page().locator('.doc-row .doc-title').allTextContents();
const sortedTitles = () => titles().then((list) => list.sort());
const chip = (label: string) => page().locator('.tag-chip', { hasText: new RegExp(`^${label}$`) });
const stat = (label: string) => page().locator('.stat-row', { hasText: label }).locator('.stat-value').textContent();

it('lists the files the inbox held at start, with the version, statistics and chips', async () => {
  expect(await page().title()).toBe('Thinkrel');
  await expect.poll(titles).toEqual(expect.arrayContaining(['Meeting notes', 'contacts.csv']));
  expect(await titles()).toHaveLength(2);
  expect(await page().locator('.nav-version').textContent()).toBe('v1.1.1');
  expect(await stat('Total')).toBe('2');
  expect(await page().locator('.sidebar-label').allTextContents()).toEqual(['Stats', 'Scope', 'Type']);
  expect(await page().locator('.doc-row').first().locator('.scope-badge').textContent()).toBe('global');
  await t.snap('library');
});

it('imports a local git repository into an isolated project', async () => {
  await button('Import').click();
  const git = panel('Import Git Repository');
  expect(await git.getByRole('button', { name: 'Import Repository' }).isDisabled()).toBe(true);
  const url = join(t.home, 'repos/handbook');
  await git.getByLabel('Repository URL').fill(url);
  await git.getByLabel('Project').fill(' Handbook ');
  await git.getByLabel('Tags (comma separated)').fill('guide,, internal');
  await git.getByRole('button', { name: 'Isolated' }).click();
  await git.getByRole('button', { name: 'Import Repository' }).click();
  await expect.poll(() => git.locator('.git-result').textContent(), { timeout: 30000 }).toBe(`Imported 2 documents from ${url}`);
  expect(await git.locator('.git-result').getAttribute('class')).toBe('git-result ok');
});

it('queues the files typed into the prompt or dropped on the zone, and uploads them one by one', async () => {
  const upload = panel('Upload Files');
  const zone = upload.locator('.drop-zone');
  // A file of another kind, a cancelled prompt and the same path twice add nothing.
  t.answers.push(join(t.home, 'upload/plan.txt'), join(t.home, 'upload/report.pdf'), false, join(t.home, 'upload/plan.txt'));
  for (let i = 0; i < 4; ++i) await zone.click();
  await expect.poll(() => t.answers.length).toBe(0);
  const rows = async () => (await upload.locator('.queue-item').allInnerTexts()).map((r) => r.replace(/\s+/g, ' ').trim());
  expect(await rows()).toEqual(['plan.txt pending ✕']);
  // The application's drop event, as the window sends it: only what lands on the zone is taken.
  const box = (await zone.boundingBox())!;
  const drop = (paths: string[], x: number, y: number) =>
    t.call('plugin:event|emit', { event: 'window:file-drop', payload: { paths, position: { x, y } } });
  // Events arrive in order, so once the second drop shows, the first was passed over.
  expect(await drop([join(t.home, 'upload/beside.md')], box.x + box.width / 2, box.y + box.height + 200)).toEqual({ status: 200, body: null });
  await drop([join(t.home, 'upload/picture.png'), join(t.home, 'upload/copy.md')], box.x + box.width / 2, box.y + box.height / 2);
  await expect.poll(rows).toEqual(['plan.txt pending ✕', 'copy.md pending ✕']);
  await upload.getByLabel('Tags (comma separated)').fill('launch');
  await button('Upload 2 Files').click();
  await expect.poll(rows).toEqual([
    'plan.txt ✓ imported',
    'copy.md – the same text is already in the knowledge base, as "Meeting notes"',
  ]);
  expect(await button('Upload Files').isDisabled()).toBe(true);
});

it('scans the inbox, whose files are in already', async () => {
  await button('Scan Inbox Now').click();
  await expect.poll(() => page().locator('.scan-result').textContent()).toBe('Scanned: 2 · Imported: 0 · Skipped: 2');
  await t.snap('import');
});

it('browses by scope and project, the filters sent to the server', async () => {
  await button('Library').click();
  await expect.poll(() => stat('Total')).toBe('5');
  await chip('Isolated').click();
  await expect.poll(sortedTitles).toEqual(['Guide', 'Setup']);
  await chip('Isolated').click();
  await expect.poll(() => titles().then((list) => list.length)).toBe(5);
  await chip('Handbook').click();
  await expect.poll(sortedTitles).toEqual(['Guide', 'Setup']);
  expect(await page().locator('.tag-chip.active').getAttribute('class')).toBe('tag-chip active project-chip');
  await chip('launch').click();
  await expect.poll(() => page().locator('.list-empty').textContent()).toBe('No documents yet. Use the Import tab to add content.');
  await button('Clear filters').click();
  await expect.poll(() => titles().then((list) => list.length)).toBe(5);
});

it('searches as typing stops, finding an isolated document only within its project, and opens it', async () => {
  const search = page().getByRole('textbox');
  expect(await search.getAttribute('placeholder')).toBe('Search knowledge base…');
  await search.fill('zephyrine');
  await expect.poll(() => page().locator('.list-empty').textContent()).toBe('No results found.');
  await chip('Handbook').click();
  expect(await search.getAttribute('placeholder')).toBe('Search in Handbook…');
  await expect.poll(titles).toEqual(['Guide']);
  expect(await page().locator('.doc-snippet').textContent()).toMatch(/zephyrine/);
  await t.snap('library-search');
  await page().locator('.doc-row').first().click();
  const detail = page().locator('.doc-detail');
  await expect.poll(() => detail.locator('.detail-content').textContent()).toBe('# Guide\nThe zephyrine procedure starts with a checklist.\n');
  const meta = await detail.locator('.detail-meta').allInnerTexts();
  expect(meta.map((m) => m.replace(/\s+/g, ' '))).toEqual([
    'Project Handbook',
    expect.stringMatching(/^Path (.*\/)?guide\.md$/),
    `URL ${join(t.home, 'repos/handbook')}`,
    'Tags guide, internal',
    expect.stringMatching(/^Added [A-Z][a-z]{2} \d{1,2}, \d{4}$/),
  ]);
  expect(await page().locator('.doc-row.selected .doc-title').textContent()).toBe('Guide');
  await t.snap('library-detail');
});

it('deletes a document only once the question is answered OK', async () => {
  await button('Clear').click();
  await button('Clear filters').click();
  await expect.poll(() => titles().then((list) => list.length)).toBe(5);
  const guide = page().locator('.doc-row', { has: page().locator('.doc-title', { hasText: /^Guide$/ }) });
  t.answers.push(false);
  await guide.getByRole('button', { name: 'Delete' }).click();
  await expect.poll(() => t.questions.at(-1)).toBe('Delete this document?');
  expect(await titles()).toContain('Guide');
  t.answers.push(true);
  await guide.getByRole('button', { name: 'Delete' }).click();
  await expect.poll(titles).not.toContain('Guide');
  expect(await page().locator('.doc-detail').count()).toBe(0);
  await expect.poll(() => stat('Total')).toBe('4');
  expect(t.questions.filter((q) => q === 'Delete this document?')).toHaveLength(2);
});

it('told the console of no failure on the way', () => {
  // Chromium logs each of the shell's 400 answers, "dialogs need a display": one per question.
  const refused = t.console.filter((line) => line.endsWith('status of 400 (Bad Request)'));
  expect(refused).toHaveLength(t.questions.length);
  expect(t.console.filter((line) => !refused.includes(line))).toEqual([]);
});

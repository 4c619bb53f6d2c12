import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { gitOutcome } from '../src/import/GitPanel.tsx';
import { ImportView } from '../src/import/ImportView.tsx';
import { withPaths, type QueueItem } from '../src/import/queue.ts';
import { answer, callsOf, dialogDouble, emit, fail, listening, pending, resetBridge, type Answer } from './bridge-double.ts';

vi.mock('../src/commands.ts', async () => ({ invoke: (await import('./bridge-double.ts')).invokeDouble }));
vi.mock('@belmorix/bridge/dialog', async () => (await import('./bridge-double.ts')).dialogDouble);
vi.mock('@belmorix/bridge', async () => (await import('./bridge-double.ts')).eventsDouble);

beforeEach(() => resetBridge({}));
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)));
const button = (name: string | RegExp) => screen.getByRole<HTMLButtonElement>('button', { name });
const field = (label: string, n = 0) => screen.getAllByLabelText<HTMLInputElement>(label)[n];
const queueRows = (c: HTMLElement) =>
  [...c.querySelectorAll('.queue-item')].map((row) => `${row.querySelector('.queue-name')!.textContent} ${row.querySelector('.queue-status')!.textContent}`);

async function withFiles(paths: string[]) {
  dialogDouble.open.mockResolvedValueOnce(paths);
  const view = render(<ImportView />);
  fireEvent.click(view.container.querySelector('.drop-zone')!);
  await settle();
  return view.container;
}

describe('the queue', () => {
  const item = (path: string, status: QueueItem['status']): QueueItem => ({ path, name: path.slice(1), status });
  it.each([
    { name: 'extensions in any case', queue: [], paths: ['/a.YML', '/b.Md', '/c.txt', '/d.pdf', '/noext', '/e.md.bak'], adds: ['/a.YML', '/b.Md', '/c.txt'] },
    { name: 'a path queued in any status', queue: [item('/a.md', 'ok'), item('/b.md', 'error')], paths: ['/b.md', '/c.csv', '/a.md'], adds: ['/c.csv'] },
    { name: 'a path twice in one drop', queue: [], paths: ['/x/a.json', '/x/a.json', '/y/a.json'], adds: ['/x/a.json', '/y/a.json'] },
  ])('takes $name', ({ queue, paths, adds }) => {
    const after = withPaths(queue, paths);
    expect(after.slice(queue.length).map((i) => [i.path, i.status])).toEqual(adds.map((p) => [p, 'pending']));
    expect(after.at(-1)?.name).toBe(after.at(-1)?.path.split('/').at(-1));
  });
});

describe('upload', () => {
  it('sends one file per call in queue order with the settings of its moment, and marks each', async () => {
    const first = pending<unknown>();
    const answers: Answer[] = [() => first.promise, answer({ results: [{ imported: false, reason: 'duplicate' }] }), fail('cannot read /d/c.txt')];
    resetBridge({ upload_files: () => answers[callsOf('upload_files').length - 1]() });
    const c = await withFiles(['/d/a.md', '/d/b.csv', '/d/c.txt']);
    fireEvent.change(field('Project'), { target: { value: '  Thinkrel ' } });
    fireEvent.change(field('Tags (comma separated)'), { target: { value: ' docs, api ' } });
    fireEvent.click(button('Upload 3 Files'));
    await settle();
    expect(button('Uploading…').disabled).toBe(true);
    expect(callsOf('upload_files')).toHaveLength(1);
    // Changed while the first upload runs: the next ones take it.
    fireEvent.change(field('Project'), { target: { value: ' ' } });
    first.resolve({ results: [] });
    await settle();
    expect(callsOf('upload_files')).toEqual([
      { paths: ['/d/a.md'], project: 'Thinkrel', scope: 'global', tags: 'docs, api' },
      { paths: ['/d/b.csv'], project: null, scope: 'global', tags: 'docs, api' },
      { paths: ['/d/c.txt'], project: null, scope: 'global', tags: 'docs, api' },
    ]);
    expect(queueRows(c)).toEqual(['a.md ✓ imported', 'b.csv – duplicate', 'c.txt ✗ cannot read /d/c.txt']);
    expect(button('Upload Files').disabled).toBe(true);
    fireEvent.click(button('Clear done'));
    expect(queueRows(c)).toEqual([]);
  });

  it('reads singular for one file, and Clear done keeps only the pending', async () => {
    resetBridge({ upload_files: answer({ results: [{ imported: true }] }) });
    const c = await withFiles(['/d/a.md']);
    fireEvent.click(button('Upload 1 File'));
    await settle();
    dialogDouble.open.mockResolvedValueOnce('/d/b.md');
    fireEvent.click(c.querySelector('.drop-zone')!);
    await settle();
    expect(queueRows(c)).toEqual(['a.md ✓ imported', 'b.md pending']);
    fireEvent.click(button('Clear done'));
    expect(queueRows(c)).toEqual(['b.md pending']);
    fireEvent.click(button('Remove b.md'));
    expect(c.querySelector('.file-queue')).toBeNull();
    expect(screen.queryByRole('button', { name: 'Clear all' })).toBeNull();
  });

  it.each([
    { name: 'a cancelled dialog', dialog: () => Promise.resolve(null), prompt: null, queued: [] },
    { name: 'one path', dialog: () => Promise.resolve('/d/one.rst'), prompt: null, queued: ['one.rst pending'] },
    { name: 'a path typed where there is no display', dialog: () => Promise.reject('dialogs need a display'), prompt: ' /d/t.yaml ', queued: ['t.yaml pending'] },
    { name: 'an empty prompt', dialog: () => Promise.reject('dialogs need a display'), prompt: '', queued: [] },
    { name: 'a cancelled prompt', dialog: () => Promise.reject('dialogs need a display'), prompt: null, queued: [] },
  ])('adds what the dialog gives: $name', async ({ dialog, prompt, queued }) => {
    dialogDouble.open.mockImplementation(dialog);
    vi.spyOn(window, 'prompt').mockReturnValue(prompt);
    const { container } = render(<ImportView />);
    fireEvent.click(container.querySelector('.drop-zone')!);
    await settle();
    expect(queueRows(container)).toEqual(queued);
    expect(dialogDouble.open).toHaveBeenCalledWith({
      multiple: true,
      filters: [{ name: 'Documents', extensions: ['md', 'csv', 'txt', 'rst', 'json', 'yaml', 'yml'] }],
    });
  });

  it('takes dropped files that land on the zone and have a path', async () => {
    const { container, unmount } = render(<ImportView />);
    await settle();
    const zone = container.querySelector('.drop-zone')!;
    vi.spyOn(zone, 'getBoundingClientRect').mockReturnValue(new DOMRect(10, 10, 100, 50));
    fireEvent.dragOver(zone);
    expect(zone.className).toBe('drop-zone dragging');
    fireEvent.dragLeave(zone);
    expect(zone.className).toBe('drop-zone');
    act(() => emit('window:file-drop', { paths: ['/d/a.md'], position: { x: 200, y: 20 } }));
    act(() => emit('window:file-drop', { paths: ['relative.md', '/d/b.png', '/d/c.Json'], position: { x: 50, y: 30 } }));
    expect(queueRows(container)).toEqual(['c.Json pending']);
    unmount();
    expect(listening()).toEqual([]);
  });
});

describe('git import', () => {
  it('sends the defaults for blank fields and the tags as a list, and shows the outcome', async () => {
    const answered = pending<unknown>();
    resetBridge({ import_git: () => answered.promise });
    const { container } = render(<ImportView />);
    expect(button('Import Repository').disabled).toBe(true);
    fireEvent.change(field('Repository URL'), { target: { value: ' /srv/repo ' } });
    fireEvent.change(field('Branch'), { target: { value: '  ' } });
    fireEvent.change(field('File Pattern'), { target: { value: '' } });
    fireEvent.change(field('Tags (comma separated)', 1), { target: { value: ' docs,, api ,' } });
    fireEvent.click(screen.getAllByRole('button', { name: 'Isolated' })[1]);
    fireEvent.click(button('Import Repository'));
    await settle();
    expect(button('Cloning…').disabled).toBe(true);
    expect(callsOf('import_git')).toEqual([
      { url: '/srv/repo', branch: 'main', globPattern: '**/*.md', tags: ['docs', 'api'], project: null, scope: 'isolated' },
    ]);
    answered.resolve({ error: 'git clone failed: not a repository' });
    await settle();
    expect(container.querySelector('.git-result.error')?.textContent).toBe('git clone failed: not a repository');
  });

  it.each([
    { answer: { imported: 1, url: '/srv/r' }, ok: true, message: 'Imported 1 document from /srv/r' },
    { answer: { imported: 0, url: '/srv/r' }, ok: true, message: 'Imported 0 documents from /srv/r' },
    { answer: { imported: 12, url: 'https://h/o/r' }, ok: true, message: 'Imported 12 documents from https://h/o/r' },
    { answer: { error: 'branch not found' }, ok: false, message: 'branch not found' },
  ])('reads $message', ({ answer, ok, message }) => {
    expect(gitOutcome(answer)).toEqual({ ok, message });
  });
});

describe('inbox', () => {
  it.each([
    { name: 'counts and an error line per error', scan: answer({ scanned: 3, imported: 1, skipped: 1, errors: [{ file: 'x.md', error: 'unreadable' }] }), lines: ['Scanned: 3 · Imported: 1 · Skipped: 1', 'x.md: unreadable'] },
    { name: 'no error lines without a list', scan: answer({ scanned: 0, imported: 0, skipped: 0 }), lines: ['Scanned: 0 · Imported: 0 · Skipped: 0'] },
    { name: 'a failed scan as zeros and one line from the colon', scan: fail('server not reachable'), lines: ['Scanned: 0 · Imported: 0 · Skipped: 0', ': server not reachable'] },
  ])('shows $name', async ({ scan, lines }) => {
    resetBridge({ scan_inbox: scan });
    const { container } = render(<ImportView />);
    fireEvent.click(button('Scan Inbox Now'));
    expect(button('Scanning…').disabled).toBe(true);
    await settle();
    expect([...container.querySelector('.scan-result')!.children].map((l) => l.textContent)).toEqual(lines);
    expect(button('Scan Inbox Now').disabled).toBe(false);
  });
});

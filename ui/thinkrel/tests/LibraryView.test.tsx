import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { LibraryView } from '../src/library/LibraryView.tsx';
import { answer, callsOf, dialogDouble, fail, pending, resetBridge, type Answer } from './bridge-double.ts';

vi.mock('../src/commands.ts', async () => ({ invoke: (await import('./bridge-double.ts')).invokeDouble }));
vi.mock('@belmorix/bridge/dialog', async () => (await import('./bridge-double.ts')).dialogDouble);

const docs = [
  { id: 'a', title: 'Alpha', doc_type: 'markdown', scope: 'global', project: 'Thinkrel', tags: ['t1', 't2', 't3', 't4'], created_at: '2026-03-07T12:00:00Z' },
  { id: 'b', title: 'Beta', doc_type: 'csv', scope: 'isolated', tags: [], created_at: '2026-03-08T12:00:00Z' },
];
const stats = { total_documents: 2, by_doc_type: { markdown: 1, csv: 1, pdf: 0, weird: 4 } };

const library = (overrides: Record<string, Answer> = {}) =>
  resetBridge({
    list_documents: answer({ documents: docs }),
    get_stats: answer(stats),
    get_tags: answer({ tags: ['t1'] }),
    get_projects: answer({ projects: ['Thinkrel'] }),
    get_document: (args) => Promise.resolve({ ...docs.find((d) => d.id === args?.docId), content: '# text' }),
    delete_document: answer({ deleted: true }),
    search_knowledge: answer({ results: [{ id: 'b', title: 'Beta', snippet: 'found here' }] }),
    ...overrides,
  });

beforeEach(() => {
  vi.useFakeTimers();
  library();
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const elapse = (ms = 0) => act(() => vi.advanceTimersByTimeAsync(ms));
const titles = (c: HTMLElement) => [...c.querySelectorAll('.doc-row .doc-title')].map((t) => t.textContent);
const chip = (c: HTMLElement, label: string) =>
  [...c.querySelectorAll<HTMLButtonElement>('.tag-chip')].find((b) => b.textContent === label)!;
const type = (text: string) => fireEvent.change(screen.getByRole('textbox'), { target: { value: text } });
const lastList = () => callsOf('list_documents').at(-1);

async function shown() {
  const view = render(<LibraryView />);
  await elapse();
  return view.container;
}

describe('filters', () => {
  it('sends every filter that is off as null, and turns a filter off on its active chip', async () => {
    const c = await shown();
    expect(lastList()).toEqual({ tag: null, project: null, docType: null, scope: null, limit: 200, offset: 0 });
    fireEvent.click(chip(c, 'Isolated'));
    fireEvent.click(chip(c, 'Markdown'));
    await elapse();
    expect(lastList()).toEqual({ tag: null, project: null, docType: 'markdown', scope: 'isolated', limit: 200, offset: 0 });
    expect(chip(c, 'Markdown').className).toBe('tag-chip active type-markdown');
    expect(chip(c, 'Isolated').className).toBe('tag-chip active scope-isolated');
    fireEvent.click(chip(c, 'Isolated'));
    await elapse();
    expect(lastList()).toMatchObject({ scope: null, docType: 'markdown' });
    fireEvent.click(screen.getByRole('button', { name: 'Clear filters' }));
    await elapse();
    expect(lastList()).toMatchObject({ scope: null, docType: null });
    expect(screen.queryByRole('button', { name: 'Clear filters' })).toBeNull();
  });

  it('has type chips only for the known types counted, and a stats row for every type', async () => {
    const c = await shown();
    const label = (el: Element) => el.textContent;
    const typeChips = [...c.querySelectorAll('.sidebar-label')].find((l) => l.textContent === 'Type')!.nextElementSibling!;
    expect([...typeChips.children].map(label)).toEqual(['Markdown', 'Csv']);
    expect([...c.querySelectorAll('.stat-row')].map((r) => r.firstChild!.textContent)).toEqual(['Total', 'Markdown', 'Csv', 'Pdf', 'Weird']);
  });

  it('keeps what it shows when one of the four loads fails', async () => {
    const c = await shown();
    library({ get_tags: fail('server down') });
    fireEvent.click(chip(c, 'Global'));
    await elapse();
    expect(titles(c)).toEqual(['Alpha', 'Beta']);
    expect(console.error).toHaveBeenCalledWith('[library] load error:', 'server down');
  });
});

describe('search', () => {
  it('searches once after 300 ms of quiet, with the text as typed, and again when the project changes', async () => {
    const c = await shown();
    type(' be');
    await elapse(200);
    type(' bet ');
    await elapse(299);
    expect(callsOf('search_knowledge')).toEqual([]);
    await elapse(1);
    expect(callsOf('search_knowledge')).toEqual([{ query: ' bet ', limit: 100, project: null }]);
    expect(titles(c)).toEqual(['Beta']);
    expect(c.querySelector('.doc-snippet')?.textContent).toBe('found here');
    fireEvent.click(chip(c, 'Thinkrel'));
    expect(screen.getByRole('textbox').getAttribute('placeholder')).toBe('Search in Thinkrel…');
    await elapse(300);
    expect(callsOf('search_knowledge').at(-1)).toEqual({ query: ' bet ', limit: 100, project: 'Thinkrel' });
  });

  it.each([
    { name: 'only blanks show the documents and send nothing', text: '   ', documents: docs, shows: ['Alpha', 'Beta'], empty: null },
    { name: 'only blanks over no documents read "No results found."', text: '  ', documents: [], shows: [], empty: 'No results found.' },
    { name: 'an empty field over no documents points to Import', text: '', documents: [], shows: [], empty: 'No documents yet. Use the Import tab to add content.' },
  ])('$name', async ({ text, documents, shows, empty }) => {
    library({ list_documents: answer({ documents }) });
    const c = await shown();
    type(text);
    await elapse(300);
    expect(callsOf('search_knowledge')).toEqual([]);
    expect(titles(c)).toEqual(shows);
    expect(c.querySelector('.list-empty')?.textContent ?? null).toBe(empty);
  });

  it('Clear drops the results at once', async () => {
    const c = await shown();
    type('beta');
    await elapse(300);
    expect(titles(c)).toEqual(['Beta']);
    fireEvent.click(screen.getByRole('button', { name: 'Clear' }));
    expect(titles(c)).toEqual(['Alpha', 'Beta']);
  });
});

describe('documents', () => {
  it('shows three tags in a row and all of them, with the date, in the open document', async () => {
    const c = await shown();
    const first = c.querySelector('.doc-row')!;
    expect([...first.querySelectorAll('.doc-tag')].map((t) => t.textContent)).toEqual(['t1', 't2', 't3']);
    fireEvent.click(first);
    await elapse();
    expect(first.className).toBe('doc-row selected');
    expect(c.querySelector('.detail-content')?.textContent).toBe('# text');
    const meta = [...c.querySelectorAll('.detail-meta')].map((r) => r.textContent);
    expect(meta).toEqual(['ProjectThinkrel', 'Tagst1, t2, t3, t4', 'AddedMar 7, 2026']);
  });

  it.each([
    { name: 'Cancel sends nothing', answer: false, open: 'a', remove: 'a', pane: true, deletes: 0 },
    { name: 'deleting the open document closes it', answer: true, open: 'a', remove: 'a', pane: false, deletes: 1 },
    { name: 'deleting another document leaves the pane open', answer: true, open: 'a', remove: 'b', pane: true, deletes: 1 },
  ])('$name', async ({ answer: ok, open, remove, pane, deletes }) => {
    const c = await shown();
    fireEvent.click(c.querySelectorAll('.doc-row')[open === 'a' ? 0 : 1]);
    await elapse();
    const question = pending<boolean>();
    dialogDouble.confirm.mockReturnValue(question.promise);
    const loads = callsOf('list_documents').length;
    const button = c.querySelectorAll<HTMLButtonElement>('.doc-row .btn')[remove === 'a' ? 0 : 1];
    fireEvent.click(button);
    await elapse();
    expect(dialogDouble.confirm).toHaveBeenCalledWith('Delete this document?');
    expect(callsOf('delete_document')).toEqual([]);
    question.resolve(ok);
    await elapse();
    expect(callsOf('delete_document')).toEqual(Array(deletes).fill({ docId: remove }));
    expect(callsOf('list_documents').length).toBe(loads + deletes);
    expect(c.querySelector('.doc-detail') !== null).toBe(pane);
    expect(button.textContent).toBe('Delete');
  });

  it('marks the row while its delete runs, and falls back to the browser when there is no display', async () => {
    const removal = pending<unknown>();
    library({ delete_document: () => removal.promise });
    dialogDouble.confirm.mockRejectedValue('dialogs need a display');
    const browser = vi.spyOn(window, 'confirm').mockReturnValue(true);
    const c = await shown();
    const button = c.querySelector<HTMLButtonElement>('.doc-row .btn')!;
    fireEvent.click(button);
    await elapse();
    expect(browser).toHaveBeenCalledWith('Delete this document?');
    expect([button.textContent, button.disabled]).toEqual(['…', true]);
    removal.reject('gone already');
    await elapse();
    expect([button.textContent, button.disabled]).toEqual(['Delete', false]);
    expect(console.error).toHaveBeenCalledWith('[library] delete error:', 'gone already');
  });
});

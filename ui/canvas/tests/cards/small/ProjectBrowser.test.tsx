import { cleanup, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, expect, it } from 'vitest';
import { canvasBackEnd, card, project, renderCanvas } from './harness.tsx';

afterEach(cleanup);

// Projects "default" (open, two terminals), "web" (open, none) and "ops" (closed, one terminal);
// a notes card in "default" and a terminal of a project that is gone are not listed.
const board = {
  cards: [
    card('pb', 'projectbrowser', { name: 'projects', x: 0, y: 0 }),
    card('t1', 'terminal', { name: 'shell 1', projectId: 'proj1', x: 800, tags: ['api', 'db'] }),
    card('t2', 'terminal', { name: 'shell 2', projectId: 'proj1', x: 1600 }),
    card('t3', 'terminal', { name: 'shell 3', projectId: 'proj3', x: 2400 }),
    card('t4', 'terminal', { name: 'stray', projectId: 'proj9', x: 3200 }),
    card('n1', 'markdown-pad', { name: 'notes', projectId: 'proj1', x: 4000 }),
  ],
  projects: [project('proj1', 'default'), project('proj2', 'web', { color: 'green' }), project('proj3', 'ops', { collapsed: true, color: 'orange' })],
  focusedId: 't2',
};

async function browser(fields: Partial<typeof board> = {}) {
  const view = await renderCanvas(canvasBackEnd({ ...board, ...fields }));
  const element = view.cardElement('pb');
  const front = within(element.querySelector<HTMLElement>('.card-front')!);
  // Each project's name and, under it, the rows it lists.
  const listing = () =>
    [...element.querySelectorAll('.pb-projects > li')].map((li) => [
      li.querySelector('.pb-project-name')!.textContent,
      [...li.querySelectorAll('.pb-card, .pb-none')].map((row) => row.querySelector('.pb-card-name')?.textContent ?? row.textContent),
    ]);
  return { ...view, element, front, listing };
}

it('lists every project with its terminal cards, a closed one without rows and an open empty one with "no cards"', async () => {
  const { element, front, listing } = await browser();
  expect(element.querySelector('.card-title-bar .card-title')!.textContent).toBe('Projects');
  expect(listing()).toEqual([
    ['default', ['shell 1', 'shell 2']],
    ['web', ['no cards']],
    ['ops', []],
  ]);
  expect(front.getAllByRole('button', { expanded: true }).map((b) => b.textContent)).toEqual(['▼', '▼']);
  expect(front.getByRole('button', { expanded: false }).textContent).toBe('▶');
  // The focused card is marked.
  expect([...element.querySelectorAll('.pb-marker')].map((m) => m.textContent)).toEqual(['·', '▶']);
  expect(front.getByText('api db')).toBeTruthy();
  expect(front.getByText('double-click to rename')).toBeTruthy();
});

it('opens and closes a project, and moves a terminal to another project at once', async () => {
  const { front, listing, doc } = await browser();
  fireEvent.click(front.getByRole('button', { expanded: false }));
  expect(listing()[2]).toEqual(['ops', ['shell 3']]);
  const moves = front.getAllByTitle('Move to project') as HTMLSelectElement[];
  expect([...moves[0]!.options].map((o) => o.textContent)).toEqual(['default', 'web', 'ops']);
  fireEvent.change(moves[0]!, { target: { value: 'proj2' } });
  expect(listing()).toEqual([
    ['default', ['shell 2']],
    ['web', ['shell 1']],
    ['ops', ['shell 3']],
  ]);
  expect(doc().cards.find((c) => c.id === 't1')!.projectId).toBe('proj2');
  fireEvent.click(front.getAllByRole('button', { expanded: true })[0]!);
  expect(doc().projects[0]!.collapsed).toBe(true);
});

it('focuses a card by a click on its row', async () => {
  const { front, doc, element } = await browser();
  fireEvent.click(front.getByText('shell 1'));
  expect(doc().focusedId).toBe('t1');
  expect([...element.querySelectorAll('.pb-marker')].map((m) => m.textContent)).toEqual(['▶', '·']);
});

it.each([
  ['a project, trimmed', 'default', '  api  ', 'Enter', 'api'],
  ['a project emptied', 'default', '  ', 'Enter', 'project'],
  ['a card on leaving the input', 'shell 1', 'build ', 'blur', 'build'],
  ['a card emptied', 'shell 1', '', 'Enter', 'shell'],
  ['nothing on Escape', 'web', 'other', 'Escape', 'web'],
])('renames %s', async (_, name, typed, how, expected) => {
  const { front, doc } = await browser();
  // Names, not the options of the project lists.
  const named = { selector: '.pb-project-name, .pb-card-name' };
  const shown = front.getByText(name, named);
  expect(shown.title).toBe('Double-click to rename');
  fireEvent.doubleClick(shown);
  const input = front.getByRole('textbox') as HTMLInputElement;
  expect(input.value).toBe(name);
  expect(document.activeElement).toBe(input);
  expect([input.selectionStart, input.selectionEnd]).toEqual([0, name.length]);
  fireEvent.change(input, { target: { value: typed } });
  if (how === 'blur') fireEvent.blur(input);
  else fireEvent.keyDown(input, { key: how });
  expect(front.getByText(expected, named)).toBeTruthy();
  const names = [...doc().projects.map((p) => p.name), ...doc().cards.map((c) => c.name)];
  expect(names).toContain(expected);
  expect(front.queryByRole('textbox')).toBeNull();
});

it('recolours a project, adds one from the title bar, and counts them on the back', async () => {
  const { element, doc, listing } = await browser();
  const firstRow = element.querySelector<HTMLElement>('.pb-project')!;
  fireEvent.click(within(firstRow).getByRole('button', { name: 'purple' }));
  expect(doc().projects[0]!.color).toBe('purple');
  expect(firstRow.style.getPropertyValue('--dot')).toBe('#c084fc');

  const titleBar = within(element.querySelector<HTMLElement>('.card-title-bar')!);
  fireEvent.click(titleBar.getByRole('button', { name: 'New project' }));
  expect(doc().projects.at(-1)).toEqual({ id: 'proj4', name: 'project 4', collapsed: false, color: 'purple' });
  expect(listing().at(-1)).toEqual(['project 4', ['no cards']]);

  fireEvent.click(titleBar.getByRole('button', { name: 'Flip card' }));
  const back = element.querySelector<HTMLElement>('.card-back')!;
  expect(back.querySelector('.card-back-header')!.textContent).toBe('⬡ projects');
  expect(back.querySelector('h3')!.textContent).toBe('◈ Metrics');
  const rows = [...back.querySelectorAll('.pb-back-row')].map((r) => [r.querySelector('dt')!.textContent, r.querySelector('dd')!.textContent]);
  expect(rows).toEqual([
    ['PROJECTS', '4'],
    ['TERMINALS', '4'],
    ['COLLAPSED', '1'],
    ['STATUS', 'ACTIVE'],
  ]);
  fireEvent.click(within(back).getByRole('button', { name: 'Flip card' }));
  expect(doc().cards[0]!.flipped).toBe(false);
  expect(screen.getAllByText('shell 1').length).toBeGreaterThan(0);
});

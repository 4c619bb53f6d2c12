import { cleanup, fireEvent, screen } from '@testing-library/react';
import { afterEach, expect, it } from 'vitest';
import { TerminalTitle } from '../../../src/cards/terminal/TerminalTitle.tsx';
import { renderFace, terminalCard } from './harness.tsx';

afterEach(cleanup);

function editing(name = 'shell 1') {
  const view = renderFace(TerminalTitle, terminalCard({ name }));
  fireEvent.doubleClick(screen.getByTitle('Double-click to rename'));
  return { ...view, field: screen.getByRole<HTMLInputElement>('textbox', { name: 'Card name' }) };
}

it.each<[string, string, 'Enter' | 'blur' | 'Escape', string[]]>([
  ['a new name on Enter', 'build', 'Enter', ['build']],
  ['the trimmed text on leaving the field', '  logs  ', 'blur', ['logs']],
  ['nothing for blanks', '   ', 'Enter', []],
  ['nothing for the same name', ' shell 1 ', 'Enter', []],
  ['nothing on Escape', 'build', 'Escape', []],
])('renames to %s', (_, typed, how, renames) => {
  const { ops, field } = editing();
  expect(document.activeElement).toBe(field);
  expect(field.value).toBe('shell 1');
  fireEvent.change(field, { target: { value: typed } });
  if (how === 'blur') fireEvent.blur(field);
  else fireEvent.keyDown(field, { key: how });
  // The blur that follows the end of editing renames nothing more.
  fireEvent.blur(field);
  expect(ops.renameCard.mock.calls).toEqual(renames.map((name) => ['p1', name]));
  expect(screen.getByTitle('Double-click to rename').textContent).toBe('shell 1');
});

it('keeps the keys typed into the field from the board', () => {
  const { field } = editing();
  const board: string[] = [];
  // The board's own listeners are above the card.
  document.body.addEventListener('keydown', (e) => board.push(e.key), { once: true });
  fireEvent.keyDown(field, { key: 'Delete' });
  fireEvent.keyDown(field, { key: 'Enter' });
  expect(board).toEqual([]);
});

it('follows the card’s name while not editing, and starts editing from the current one', () => {
  const { redraw } = renderFace(TerminalTitle, terminalCard({ name: 'shell 1' }));
  redraw(terminalCard({ name: 'server' }));
  const title = screen.getByTitle('Double-click to rename');
  expect(title.textContent).toBe('server');
  fireEvent.doubleClick(title);
  expect(screen.getByRole<HTMLInputElement>('textbox').value).toBe('server');
});

import { cleanup, fireEvent, screen } from '@testing-library/react';
import { afterEach, expect, it } from 'vitest';
import { TerminalBack } from '../../../src/cards/terminal/TerminalBack.tsx';
import { defaultModules } from '../../../src/document/defaults.ts';
import { renderFace, terminalCard } from './harness.tsx';

afterEach(cleanup);

const projects = [
  { id: 'proj1', name: 'default', collapsed: false, color: 'cyan' },
  { id: 'proj2', name: 'api', collapsed: false, color: 'green' },
];

const back = (fields = {}) =>
  renderFace(TerminalBack, terminalCard({ name: 'shell 1', projectId: 'proj1', ...fields }), { projects });

it('heads the back with the name, flips back and moves by the header', () => {
  const { props, container } = back();
  const header = container.querySelector('header')!;
  expect(header.textContent).toBe('⬡ shell 1');
  fireEvent.click(screen.getByTitle('Flip card'));
  expect(props.flip).toHaveBeenCalledOnce();
  fireEvent.pointerDown(header);
  expect(props.beginMove).toHaveBeenCalledOnce();
});

it('shows the card’s project among all of them and sets another', () => {
  const { ops } = back();
  expect(screen.getByRole('button', { name: 'default' }).getAttribute('aria-pressed')).toBe('true');
  expect(screen.getByRole('button', { name: 'api' }).getAttribute('aria-pressed')).toBe('false');
  fireEvent.click(screen.getByRole('button', { name: 'api' }));
  expect(ops.setCardProject.mock.calls).toEqual([['p1', 'proj2']]);
});

it('lists the modules in order with their state as tooltip and toggles one', () => {
  const { ops } = back({ modules: { ...defaultModules(), lockmere: true } });
  const switches = screen.getAllByRole('switch');
  expect(switches.map((s) => s.getAttribute('aria-label'))).toEqual(['Neurovel', 'Murmelle', 'Lockmere', 'Graphwick', 'Tasperune', 'Quillomar']);
  expect(switches.map((s) => s.title)).toEqual([
    'Disabled — click to enable',
    'Disabled — click to enable',
    'Enabled — click to disable',
    'Disabled — click to enable',
    'Disabled — click to enable',
    'Disabled — click to enable',
  ]);
  fireEvent.click(switches[3]!);
  expect(ops.toggleModule.mock.calls).toEqual([['p1', 'gwk']]);
});

it.each<[string, string, string, string, Record<string, unknown>]>([
  ['Working directory', '~/projects/myapp', '', '~/src', { cwd: '~/src' }],
  ['Working directory', '~/projects/myapp', '~/src', '', { cwd: undefined }],
  ['Startup command', 'npm run dev', 'make watch', '', { startupCommand: undefined }],
  ['Startup command', 'npm run dev', '', 'npm start', { startupCommand: 'npm start' }],
])('%s (placeholder %s) from %j to %j stores %j', (label, placeholder, before, typed, change) => {
  const key = label === 'Working directory' ? 'cwd' : 'startupCommand';
  const { ops } = back(before === '' ? {} : { [key]: before });
  const field = screen.getByLabelText<HTMLInputElement>(label);
  expect(field.placeholder).toBe(placeholder);
  expect(field.value).toBe(before);
  fireEvent.change(field, { target: { value: typed } });
  expect(ops.updateCard.mock.calls).toEqual([['p1', change]]);
});

it('keeps presses on its controls from the board', () => {
  const { container } = back();
  const board: string[] = [];
  const reach = (e: Event) => board.push(e.type);
  // The board's own listeners are above the card.
  for (const type of ['pointerdown', 'mousedown']) document.body.addEventListener(type, reach);
  const controls = [...container.querySelectorAll('button, input')];
  for (const control of controls) {
    fireEvent.pointerDown(control);
    fireEvent.mouseDown(control);
  }
  expect(controls.length).toBe(1 + projects.length + 6 + 2);
  for (const type of ['pointerdown', 'mousedown']) document.body.removeEventListener(type, reach);
  expect(board).toEqual([]);
});

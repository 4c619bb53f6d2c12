import { cleanup, render } from '@testing-library/react';
import { afterEach, expect, it } from 'vitest';
import { Button, MessageLine, type Message } from '../src/index.ts';

afterEach(cleanup);

it.each<{ message: Message | null; shown: { text: string; className: string } | null }>([
  { message: null, shown: null },
  { message: { text: '', ok: false }, shown: null },
  { message: { text: 'saved', ok: true }, shown: { text: 'saved', className: 'message message-ok' } },
  { message: { text: 'port 70000 out of range', ok: false }, shown: { text: 'port 70000 out of range', className: 'message message-fail' } },
])('a message line for $message', ({ message, shown }) => {
  const { container } = render(<MessageLine message={message} />);
  const line = container.querySelector('[role="status"]');
  expect(line === null ? null : { text: line.textContent, className: line.className }).toEqual(shown);
});

it.each([
  { props: {}, className: 'btn btn-ghost' },
  { props: { variant: 'danger', small: true, className: 'wide' }, className: 'btn btn-danger btn-small wide' },
] as const)('a button with $props', ({ props, className }) => {
  const { container } = render(
    <form>
      <Button {...props}>Go</Button>
    </form>,
  );
  const button = container.querySelector('button')!;
  expect(button.className).toBe(className);
  // Inside a form a plain button would submit it.
  expect(button.type).toBe('button');
});

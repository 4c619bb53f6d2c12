import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { App } from '../src/App.tsx';

// The bridge replaced by a stand-in: commands answer from `answers`, events are pushed by the test.
const fake = vi.hoisted(() => ({
  answers: new Map<string, (args: Record<string, unknown>) => unknown>(),
  listeners: new Map<string, (event: { event: string; payload: unknown }) => void>(),
  call(command: string, args: Record<string, unknown> = {}) {
    const answer = fake.answers.get(command);
    return answer ? Promise.resolve().then(() => answer(args)) : Promise.reject(`unknown command ${command}`);
  },
}));

vi.mock('@belmorix/bridge', () => ({
  invoke: (command: string, args?: Record<string, unknown>) => fake.call(command, args),
  listen: async (event: string, handler: (event: { event: string; payload: unknown }) => void) => {
    fake.listeners.set(event, handler);
    return () => fake.listeners.delete(event);
  },
}));
vi.mock('@belmorix/bridge/app', () => ({ getVersion: () => fake.call('plugin:app|version') }));
vi.mock('@belmorix/bridge/window', () => ({
  getCurrentWindow: () => ({ setSize: (value: unknown) => fake.call('plugin:window|set_size', { value }) }),
}));

beforeEach(() => {
  fake.answers.clear();
  fake.answers.set('plugin:app|version', () => '0.1.0');
});
afterEach(cleanup);

it('shows the version, or the error when the query fails', async () => {
  const { unmount } = render(<App />);
  await waitFor(() => expect(screen.getByTestId('version').textContent).toBe('0.1.0'));
  unmount();
  fake.answers.set('plugin:app|version', () => {
    throw 'Command plugin:app|version not allowed by ACL';
  });
  render(<App />);
  await waitFor(() =>
    expect(screen.getByTestId('version').textContent).toBe('error: Command plugin:app|version not allowed by ACL'),
  );
});

it('sends the typed text to echo and shows the answer or the error text', async () => {
  fake.answers.set('echo', ({ text }) => {
    if (text === '') throw 'command echo missing required key text';
    return `echo: ${String(text)}`;
  });
  render(<App />);
  const input = screen.getByLabelText('Text');
  fireEvent.change(input, { target: { value: 'round trip' } });
  fireEvent.click(screen.getByText('Echo'));
  await waitFor(() => expect(screen.getByTestId('echo').textContent).toBe('echo: round trip'));
  fireEvent.change(input, { target: { value: '' } });
  fireEvent.click(screen.getByText('Echo'));
  await waitFor(() => expect(screen.getByTestId('echo').textContent).toBe('command echo missing required key text'));
});

it('enables Tick once listening, lists every tick event, and stops listening when it goes', async () => {
  fake.answers.set('tick', () => null);
  const { unmount } = render(<App />);
  const button = screen.getByText('Tick') as HTMLButtonElement;
  await waitFor(() => expect(button.disabled).toBe(false));
  fireEvent.click(button);
  act(() => {
    fake.listeners.get('tick')!({ event: 'tick', payload: 1 });
    fake.listeners.get('tick')!({ event: 'tick', payload: { n: 2 } });
  });
  const items = screen.getByTestId('ticks').querySelectorAll('li');
  expect([...items].map((li) => li.textContent)).toEqual(['1', '{"n":2}']);
  unmount();
  expect(fake.listeners.has('tick')).toBe(false);
});

it('shows the refusal of the window resize', async () => {
  fake.answers.set('plugin:window|set_size', () => {
    throw 'Command plugin:window|set_size not allowed by ACL';
  });
  render(<App />);
  fireEvent.click(screen.getByText('Resize'));
  await waitFor(() =>
    expect(screen.getByTestId('resize').textContent).toBe('Command plugin:window|set_size not allowed by ACL'),
  );
});

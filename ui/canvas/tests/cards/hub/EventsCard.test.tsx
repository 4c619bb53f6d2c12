// The events card over a store filled by a recording back end: the newest rows first, made in
// steps as the list is scrolled, the search and errors switch of the title bar, and a payload
// copied.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, expect, it, vi } from 'vitest';
import { EventsBody, EventsExtra } from '../../../src/cards/hub/EventsCard.tsx';
import type { CardBodyProps } from '../../../src/document/cardKinds.ts';
import { HubEventStoreProvider } from '../../../src/hub/useHubEvents.tsx';
import { fakeBackEnd } from '../../document/backEnd.ts';
import { hubEvent } from './events.ts';

afterEach(cleanup);

const props = { card: { id: 'e1' }, focused: false, scale: 1, flip: () => {}, beginMove: () => {} } as unknown as CardBodyProps;

async function shown(events: unknown[]) {
  const back = fakeBackEnd({ hub_get_recent: async () => events });
  render(
    <HubEventStoreProvider invoke={back.invoke} listen={back.listen}>
      <EventsExtra {...props} />
      <EventsBody {...props} />
    </HubEventStoreProvider>,
  );
  await act(async () => {});
}
const types = () => [...document.querySelectorAll('.event-type')].map((e) => e.textContent);

it('makes the newest 25 rows first and 25 more as the list is scrolled, up to 100', async () => {
  await shown(Array.from({ length: 120 }, (_, i) => hubEvent({ id: i, hook_event_type: `T${i}` })));
  expect(types()).toHaveLength(25);
  expect(types()[0]).toBe('T119');
  const list = document.querySelector('.events-list')!;
  for (const count of [50, 75, 100, 100]) {
    fireEvent.scroll(list);
    expect(types()).toHaveLength(count);
  }
  expect(types().at(-1)).toBe('T20');
  expect(screen.getByText('100/120')).toBeTruthy();
});

it('filters from the title bar and says when nothing matches', async () => {
  await shown([hubEvent({ id: 1, hook_event_type: 'Error' }), hubEvent({ id: 2, session_id: 'abc' })]);
  fireEvent.click(screen.getByTitle('Errors only'));
  expect(types()).toEqual(['Error']);
  fireEvent.change(screen.getByPlaceholderText('search…'), { target: { value: 'ABC' } });
  expect(document.querySelector('.events-empty')?.textContent).toBe('🔍no matching events');
});

it('copies the payload as indented JSON and says so for a moment', async () => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
  const writeText = vi.fn(async () => {});
  Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
  await shown([hubEvent({ id: 1, payload: { tool: 'Bash', n: 1 } })]);
  fireEvent.click(screen.getByText('payload'));
  await act(async () => fireEvent.click(screen.getByText('copy')));
  expect(writeText).toHaveBeenCalledWith('{\n  "tool": "Bash",\n  "n": 1\n}');
  expect(screen.getByText('copied')).toBeTruthy();
  await act(async () => vi.advanceTimersByTime(1500));
  expect(screen.getByText('copy')).toBeTruthy();
  vi.useRealTimers();
});

it('draws one row per event while the store holds a live copy of a stored one, each with its own payload', async () => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval'] });
  const stored = [hubEvent({ id: 1, hook_event_type: 'A' }), hubEvent({ id: 2, hook_event_type: 'B', payload: { n: 2 } })];
  let answer: unknown[] = stored;
  const back = fakeBackEnd({ hub_get_recent: async () => answer });
  render(
    <HubEventStoreProvider invoke={back.invoke} listen={back.listen}>
      <EventsBody {...props} />
    </HubEventStoreProvider>,
  );
  await act(async () => {});
  const rows = () => document.querySelectorAll('.event-row').length;
  // The live copy of event 2, then one more stored event at the next poll: until then the store
  // holds event 2 twice.
  await act(async () => {
    back.emit('pellmoor:event', stored[1]);
    await vi.advanceTimersByTimeAsync(100);
  });
  expect(types()).toEqual(['B', 'B', 'A']);
  answer = [...stored, hubEvent({ id: 3, hook_event_type: 'C' })];
  await act(async () => vi.advanceTimersByTimeAsync(5000));
  expect(types()).toEqual(['C', 'B', 'A']);
  expect(rows()).toBe(3);
  for (const toggle of screen.getAllByText('payload')) fireEvent.click(toggle);
  expect(document.querySelectorAll('.event-payload')).toHaveLength(3);
  vi.useRealTimers();
});

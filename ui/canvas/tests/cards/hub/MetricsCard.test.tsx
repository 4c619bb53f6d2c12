// The metrics card over a store whose hub link goes down: its sections follow the clock while the
// list it last had stays as it was.
import { act, cleanup, render } from '@testing-library/react';
import { afterEach, expect, it, vi } from 'vitest';
import { MetricsBody } from '../../../src/cards/hub/MetricsCard.tsx';
import { HubEventStoreProvider } from '../../../src/hub/useHubEvents.tsx';
import { fakeBackEnd } from '../../document/backEnd.ts';
import { hubEvent } from './events.ts';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

it.each([
  { section: 'Hoardwell', event: { source_app: 'hoardwell', payload: { 'hoardwell.secrets.total': 3 } }, after: 30_000, status: ['● online', '○ offline'] },
  { section: 'Murmelle', event: { source_app: 'murmelle', hook_event_type: 'otlp.span', payload: { span_name: 'murmelle.dictation.complete' } }, after: 300_000, status: ['● active', '○ idle'] },
])('turns the $section section from $status.0 to $status.1 on the clock while the hub is unreachable', async ({ section, event, after, status }) => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'] });
  // The loss of the link is logged once.
  vi.spyOn(console, 'error').mockImplementation(() => {});
  let reachable = true;
  const back = fakeBackEnd({
    hub_get_recent: async () => {
      if (!reachable) throw new Error('Pellmoor unreachable');
      return [hubEvent({ ...event, timestamp: Date.now() })];
    },
  });
  render(
    <HubEventStoreProvider invoke={back.invoke} listen={back.listen}>
      <MetricsBody />
    </HubEventStoreProvider>,
  );
  await act(async () => {});
  const shown = () => document.querySelector(`[data-section="${section}"] .metrics-status`)?.textContent;
  expect(shown()).toBe(status[0]);
  reachable = false;
  await act(async () => vi.advanceTimersByTimeAsync(after + 1000));
  expect(shown()).toBe(status[1]);
});

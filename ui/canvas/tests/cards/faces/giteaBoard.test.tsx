// The Gitea board's faces over a recording back end: what the back shows for each answer of the
// hub's settings, the typed repository name, and the reload timer that a new choice restarts.
import { act, cleanup, fireEvent, getDefaultNormalizer, screen, waitFor } from '@testing-library/react';
import { afterEach, expect, it, vi } from 'vitest';
import { BoardBack } from '../../../src/cards/gitea/BoardBack.tsx';
import { BoardBody, BoardExtra } from '../../../src/cards/gitea/BoardBody.tsx';
import { fakeBackEnd } from '../../document/backEnd.ts';
import { pending } from '@belmorix/testing/pending';
import { renderFaces } from './harness.tsx';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const settings = { url: 'http://gitea.test', org: 'acme' };
const issueCalls = (backEnd: ReturnType<typeof fakeBackEnd>) => backEnd.named('gitea_get_issues').map((a) => `${a?.owner}/${a?.repo}`);

it.each([
  ['the hub has no settings', () => Promise.reject(new Error('HTTP 404 Not Found')), ['Gitea not configured on Pellmoor.', 'Ask your admin to run:', 'POST /gitea/configure']],
  ['no hub link', () => Promise.reject(new Error('Pellmoor not configured')), ['Pellmoor not connected']],
  ['another failure', () => Promise.reject(new Error('HTTP 502 Bad Gateway')), ['HTTP 502 Bad Gateway']],
  ['settings', () => Promise.resolve(settings), ['Connected via Pellmoor', 'http://gitea.test', 'acme', '••••••••  (stored on Pellmoor)']],
])('the back when %s', async (_, answer, lines) => {
  const backEnd = fakeBackEnd({ gitea_get_config: answer, gitea_get_repos: async () => [] });
  const view = renderFaces(backEnd, 'kanban-board', [BoardBody, BoardBack]);
  view.turn(true);
  const normalizer = getDefaultNormalizer({ collapseWhitespace: false });
  for (const line of lines) expect(await screen.findByText(line, { normalizer })).toBeTruthy();
  expect(screen.queryByText('Checking Pellmoor…')).toBeNull();
  expect(backEnd.named('gitea_get_config')).toHaveLength(2);
  // Without settings the front keeps its advice.
  expect(screen.queryAllByText('Flip card to configure Gitea')).toHaveLength(lines.length === 4 ? 0 : 1);
});

it('without repositories takes a typed name, loading each new name and none while it is empty', async () => {
  const backEnd = fakeBackEnd({ gitea_get_config: async () => settings, gitea_get_repos: async () => [], gitea_get_issues: async () => [] });
  renderFaces(backEnd, 'kanban-board', [BoardBody, BoardExtra]);
  const field = await screen.findByPlaceholderText('repo name…');
  fireEvent.change(field, { target: { value: 'to' } });
  fireEvent.change(field, { target: { value: 'tools' } });
  fireEvent.change(field, { target: { value: '' } });
  await waitFor(() => expect(issueCalls(backEnd)).toEqual(['acme/to', 'acme/tools']));
});

it('loads the first repository, every 30 s, and at once on another choice, whose timer starts over', async () => {
  vi.useFakeTimers();
  const backEnd = fakeBackEnd({
    gitea_get_config: async () => settings,
    gitea_get_repos: async () => [{ id: 1, name: 'widgets' }, { id: 2, name: 'gadgets' }],
    gitea_get_issues: async (args) => (args?.repo === 'widgets' ? Promise.reject(new Error('HTTP 500 Internal Server Error')) : []),
  });
  renderFaces(backEnd, 'kanban-board', [BoardBody, BoardExtra]);
  await act(() => vi.advanceTimersByTimeAsync(0));
  expect(issueCalls(backEnd)).toEqual(['acme/widgets']);
  expect(screen.getByText('HTTP 500 Internal Server Error')).toBeTruthy();
  await act(() => vi.advanceTimersByTimeAsync(20_000));
  fireEvent.change(screen.getByRole('combobox', { name: 'Repository' }), { target: { value: 'gadgets' } });
  await act(() => vi.advanceTimersByTimeAsync(0));
  expect(issueCalls(backEnd)).toEqual(['acme/widgets', 'acme/gadgets']);
  // A load that succeeds clears the error strip.
  expect(screen.queryByText('HTTP 500 Internal Server Error')).toBeNull();
  await act(() => vi.advanceTimersByTimeAsync(29_000));
  expect(issueCalls(backEnd)).toHaveLength(2);
  await act(() => vi.advanceTimersByTimeAsync(1_000));
  expect(issueCalls(backEnd)).toEqual(['acme/widgets', 'acme/gadgets', 'acme/gadgets']);
  // So does a board update from the hub, whatever it carries.
  backEnd.emit('pellmoor:board_update', null);
  expect(issueCalls(backEnd)).toHaveLength(4);
});

it.each([
  ['chosen, then the card turned to its back and again', false],
  ['typed before the list of repositories came', true],
])('a repository %s stays the one shown and loaded', async (_, early) => {
  const repos = pending<unknown>();
  let asked = 0;
  const backEnd = fakeBackEnd({
    gitea_get_config: async () => settings,
    gitea_get_repos: () => (asked++ === 0 ? repos.promise : Promise.resolve([{ id: 1, name: 'widgets' }, { id: 2, name: 'gadgets' }])),
    gitea_get_issues: async () => [],
  });
  const view = renderFaces(backEnd, 'kanban-board', [BoardBody, BoardExtra, BoardBack]);
  if (early) fireEvent.change(await screen.findByPlaceholderText('repo name…'), { target: { value: 'gadgets' } });
  repos.resolve([{ id: 1, name: 'widgets' }, { id: 2, name: 'gadgets' }]);
  const choice = (await screen.findByRole('combobox', { name: 'Repository' })) as HTMLSelectElement;
  if (!early) fireEvent.change(choice, { target: { value: 'gadgets' } });
  view.turn(true);
  await waitFor(() => expect(backEnd.named('gitea_get_repos')).toHaveLength(2));
  view.turn(false);
  await act(() => Promise.resolve());
  expect((screen.getByRole('combobox', { name: 'Repository' }) as HTMLSelectElement).value).toBe('gadgets');
  expect(issueCalls(backEnd).at(-1)).toBe('acme/gadgets');
});

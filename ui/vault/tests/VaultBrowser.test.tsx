import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { VaultBrowser } from '../src/browser/VaultBrowser.tsx';
import type { SecretMetadata } from '../src/browser/records.ts';
import { pending, project, secret, vaultProps } from './fixtures.ts';
import { shell } from './mocks.ts';

vi.mock('@belmorix/bridge/dialog', async () => (await import('./mocks.ts')).dialogModule());
vi.mock('@belmorix/bridge/window', async () => (await import('./mocks.ts')).windowModule());
vi.mock('../src/commands.ts', async () => (await import('./mocks.ts')).commandsModule());
vi.mock('emoji-mart', async () => (await import('./mocks.ts')).emojiModule());
vi.mock('@emoji-mart/data/sets/15/native.json', () => ({ default: {} }));

beforeEach(() => {
  shell.invoke.mockReset().mockImplementation(() => new Promise(() => {}));
  shell.chooseFolder.mockReset();
});
afterEach(cleanup);

const settle = () => act(() => Promise.resolve());
const tile = (label: string) => screen.getAllByRole('button').find((b) => b.querySelector('.tile-label')?.textContent === label)!;
const tileCount = (label: string) => tile(label).querySelector('.tile-count')!.textContent;
const rowNames = () => [...document.querySelectorAll('.row-name')].map((e) => e.textContent);
const row = (name: string) => screen.getByText(name, { selector: '.row-name' }).closest('.secret-row') as HTMLElement;
const title = () => document.querySelector('.list-title')!.textContent;

const secrets = [
  secret('s1', 'beta', { ai_accessible: true }),
  secret('s2', 'Alpha'),
  secret('s3', '9lives', { origin: 'shared' }),
];
const projects = [project('web', 'Web', '#ff453a'), project('ops', 'Ops')];

it('shows the tiles with their counts, and project tiles under "Projects" only when there are projects', () => {
  const { rerender } = render(<VaultBrowser {...vaultProps({ secrets })} />);
  expect(screen.queryByText('Projects')).toBeNull();
  expect(screen.getByText('+ New Project')).toBeTruthy();
  rerender(<VaultBrowser {...vaultProps({ secrets, projects, assignmentMap: { s1: 'web', s2: 'web' } })} />);
  expect([tileCount('All'), tileCount('AI'), tileCount('Unassigned'), tileCount('Web'), tileCount('Ops')]).toEqual([
    '3',
    '1',
    '1',
    '2',
    '0',
  ]);
  expect(screen.getByText('Projects')).toBeTruthy();
  expect(title()).toBe('All Items');
  expect(screen.getByText('Select a secret')).toBeTruthy();
});

it('lists by first letter, colours avatars by project and filters the AI tile locally', () => {
  render(<VaultBrowser {...vaultProps({ secrets, projects, assignmentMap: { s2: 'web' } })} />);
  expect([...document.querySelectorAll('.group-letter')].map((e) => e.textContent)).toEqual(['9', 'A', 'B']);
  expect(rowNames()).toEqual(['9lives', 'Alpha', 'beta']);
  expect((row('Alpha').querySelector('.avatar') as HTMLElement).style.background).toBe('rgb(255, 69, 58)');
  expect(row('9lives').querySelector('.badge')!.getAttribute('title')).toBe('AI has full read+write access');
  fireEvent.click(tile('AI'));
  expect(title()).toBe('AI Readable');
  expect(rowNames()).toEqual(['beta']);
});

it('searches names, and tells an empty tile from a search that matches nothing', async () => {
  render(<VaultBrowser {...vaultProps({ secrets })} />);
  const search = screen.getByPlaceholderText('Search');
  fireEvent.change(search, { target: { value: 'ALP' } });
  expect(rowNames()).toEqual(['Alpha']);
  expect(document.querySelector('.count-line')!.textContent).toBe('1 item');
  fireEvent.change(search, { target: { value: 'nothing' } });
  expect(screen.getByText('No results')).toBeTruthy();
  expect(document.querySelector('.count-line')!.textContent).toBe('0 items');
  fireEvent.change(search, { target: { value: '' } });
  fireEvent.click(tile('Unassigned'));
  await settle();
  expect(screen.getByText('No secrets yet')).toBeTruthy();
});

it('asks the back end for Unassigned and project lists, and drops an answer for a tile left behind', async () => {
  const answers = new Map<string, ReturnType<typeof pending<SecretMetadata[]>>>();
  const listSecretsForProject = vi.fn((id: string) => {
    const d = pending<SecretMetadata[]>();
    answers.set(id, d);
    return d.promise;
  });
  render(<VaultBrowser {...vaultProps({ secrets, projects, listSecretsForProject })} />);
  fireEvent.click(tile('Web'));
  fireEvent.click(tile('Unassigned'));
  expect(listSecretsForProject.mock.calls.map(([id]) => id)).toEqual(['web', '__global__']);
  await act(async () => answers.get('__global__')!.resolve([secrets[1]]));
  await act(async () => answers.get('web')!.resolve([secrets[0], secrets[2]]));
  expect(title()).toBe('Unassigned');
  expect(rowNames()).toEqual(['Alpha']);
});

it('a failed project fetch shows an empty list, and the next refresh of the secrets asks again', async () => {
  const listSecretsForProject = vi.fn().mockRejectedValueOnce('vault is locked').mockResolvedValue([secrets[0]]);
  const props = vaultProps({ secrets, projects, listSecretsForProject });
  const { rerender } = render(<VaultBrowser {...props} />);
  fireEvent.click(tile('Ops'));
  await settle();
  expect(screen.getByText('No secrets yet')).toBeTruthy();
  rerender(<VaultBrowser {...props} secrets={[...secrets]} />);
  await settle();
  expect(listSecretsForProject).toHaveBeenCalledTimes(2);
  expect(rowNames()).toEqual(['beta']);
});

it('the selection follows the refreshed record, keeps a record that left the list, and a tile clears it', () => {
  const props = vaultProps({ secrets });
  const { rerender } = render(<VaultBrowser {...props} />);
  fireEvent.click(row('Alpha'));
  expect(document.querySelector('.detail-name')!.textContent).toBe('Alpha');
  rerender(<VaultBrowser {...props} secrets={[secrets[0], secret('s2', 'Alpha renamed')]} />);
  expect(document.querySelector('.detail-name')!.textContent).toBe('Alpha renamed');
  rerender(<VaultBrowser {...props} secrets={[secrets[0]]} />);
  expect(document.querySelector('.detail-name')!.textContent).toBe('Alpha renamed');
  fireEvent.click(tile('All'));
  expect(screen.getByText('Select a secret')).toBeTruthy();
});

it('an update that answers after another secret was selected does not take over the selection', async () => {
  const answer = pending<SecretMetadata>();
  const onUpdateSecret = vi.fn(() => answer.promise);
  render(<VaultBrowser {...vaultProps({ secrets, onUpdateSecret })} />);
  fireEvent.click(row('Alpha'));
  fireEvent.click(screen.getByRole('switch'));
  expect(onUpdateSecret).toHaveBeenCalledWith('s2', { ai_accessible: true });
  fireEvent.click(row('beta'));
  await act(async () => answer.resolve(secret('s2', 'Alpha', { ai_accessible: true })));
  expect(document.querySelector('.detail-name')!.textContent).toBe('beta');
});

it('deleting the selected secret asks first, then clears the selection', async () => {
  const onDeleteSecret = vi.fn(() => Promise.resolve());
  render(<VaultBrowser {...vaultProps({ secrets, onDeleteSecret })} />);
  fireEvent.click(row('beta'));
  fireEvent.click(screen.getByText('Delete Secret'));
  const confirm = screen.getByRole('dialog', { name: 'Delete secret' });
  expect(within(confirm).getByText('Delete "beta"?')).toBeTruthy();
  fireEvent.click(within(confirm).getByText('Delete'));
  await settle();
  expect(onDeleteSecret).toHaveBeenCalledWith('s1');
  expect(screen.getByText('Select a secret')).toBeTruthy();
  expect(screen.queryByRole('dialog')).toBeNull();
});

it.each([
  { tileLabel: 'Web', projectId: 'web' },
  { tileLabel: 'All', projectId: undefined },
  { tileLabel: 'AI', projectId: undefined },
  { tileLabel: 'Unassigned', projectId: undefined },
])('a secret added under $tileLabel goes to project $projectId', async ({ tileLabel, projectId }) => {
  const onAddSecret = vi.fn(() => Promise.resolve());
  render(<VaultBrowser {...vaultProps({ secrets, projects, onAddSecret })} />);
  fireEvent.click(tile(tileLabel));
  fireEvent.click(screen.getByLabelText('Add Secret'));
  fireEvent.change(screen.getByPlaceholderText('My secret'), { target: { value: 'db' } });
  fireEvent.change(screen.getByPlaceholderText('password'), { target: { value: 'pw' } });
  fireEvent.click(screen.getByText('Save'));
  await settle();
  expect(onAddSecret).toHaveBeenCalledWith(
    'db',
    'Password',
    { username: '', password: 'pw', url: '' },
    [],
    false,
    '',
    null,
    projectId,
    undefined,
    'human',
  );
  expect(screen.queryByRole('dialog')).toBeNull();
});

it('a failed creation keeps the form open with the back end text', async () => {
  const onAddSecret = vi.fn(() => Promise.reject('a secret named db already exists'));
  render(<VaultBrowser {...vaultProps({ onAddSecret })} />);
  fireEvent.click(screen.getByLabelText('Add Secret'));
  fireEvent.change(screen.getByPlaceholderText('My secret'), { target: { value: 'db' } });
  fireEvent.change(screen.getByPlaceholderText('username'), { target: { value: 'me' } });
  fireEvent.click(screen.getByText('Save'));
  await settle();
  expect(screen.getByRole('alert').textContent).toBe('a secret named db already exists');
  expect((screen.getByPlaceholderText('My secret') as HTMLInputElement).value).toBe('db');
});

it('New Project: a blank name is refused; a folder from the dialog, the chosen colour and no path when empty', async () => {
  const onAddProject = vi.fn().mockRejectedValueOnce('project name taken').mockResolvedValue(undefined);
  shell.chooseFolder.mockResolvedValueOnce('/home/ann/src/site').mockResolvedValueOnce(null);
  render(<VaultBrowser {...vaultProps({ onAddProject })} />);
  fireEvent.click(screen.getByText('+ New Project'));
  fireEvent.change(screen.getByPlaceholderText('my-project'), { target: { value: '   ' } });
  fireEvent.click(screen.getByText('Create'));
  expect(screen.getByRole('alert').textContent).toBe('Name is required');
  expect(onAddProject).not.toHaveBeenCalled();

  fireEvent.change(screen.getByPlaceholderText('my-project'), { target: { value: ' site ' } });
  fireEvent.click(screen.getByText('Browse…'));
  await settle();
  const path = screen.getByPlaceholderText('/Users/you/Source/my-project') as HTMLInputElement;
  expect(path.value).toBe('/home/ann/src/site');
  fireEvent.click(screen.getByText('Browse…'));
  await settle();
  expect(path.value).toBe('/home/ann/src/site');
  fireEvent.click(screen.getByLabelText('#bf5af2'));
  fireEvent.keyDown(screen.getByPlaceholderText('my-project'), { key: 'Enter' });
  await settle();
  expect(onAddProject).toHaveBeenLastCalledWith('site', '/home/ann/src/site', '#bf5af2');
  expect(screen.getByRole('alert').textContent).toBe('project name taken');

  fireEvent.change(path, { target: { value: '  ' } });
  fireEvent.click(screen.getByText('Create'));
  await settle();
  expect(onAddProject).toHaveBeenLastCalledWith('site', null, '#bf5af2');
  expect(screen.queryByRole('dialog')).toBeNull();
});

it('opens the Connect modal from the sidebar and locks from its footer', () => {
  const onLock = vi.fn(() => Promise.resolve());
  render(<VaultBrowser {...vaultProps({ onLock })} />);
  fireEvent.click(screen.getByText('Connect to Claude', { selector: 'button' }));
  expect(screen.getByRole('dialog', { name: 'Connect to Claude' })).toBeTruthy();
  expect(shell.invoke).toHaveBeenCalledWith('detect_mcp_clients', undefined);
  fireEvent.click(screen.getByLabelText('Close'));
  expect(screen.queryByRole('dialog')).toBeNull();
  fireEvent.click(screen.getByText('Lock Vault'));
  expect(onLock).toHaveBeenCalledTimes(1);
});

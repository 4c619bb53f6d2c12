import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import type { FieldMap, SecretMetadata } from '../src/browser/records.ts';
import { VaultBrowser } from '../src/browser/VaultBrowser.tsx';
import { clipboardClearMs } from '../src/secret/clipboard.ts';
import { SecretDetail, type SecretDetailProps } from '../src/secret/SecretDetail.tsx';
import { pending, project, secret, vaultProps } from './fixtures.ts';
import { fakeClipboard } from './mocks.ts';

vi.mock('@belmorix/bridge/dialog', async () => (await import('./mocks.ts')).dialogModule());
vi.mock('@belmorix/bridge/window', async () => (await import('./mocks.ts')).windowModule());
vi.mock('../src/commands.ts', async () => (await import('./mocks.ts')).commandsModule());
vi.mock('emoji-mart', async () => (await import('./mocks.ts')).emojiModule());
vi.mock('@emoji-mart/data/sets/15/native.json', () => ({ default: {} }));

let clipboard: ReturnType<typeof fakeClipboard>;
beforeEach(() => {
  vi.useFakeTimers();
  clipboard = fakeClipboard();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const elapse = (ms = 0) => act(() => vi.advanceTimersByTimeAsync(ms));
const login: FieldMap = { username: 'zed', Password: 'correct horse battery staple', url: '', pin: '' };

function detail(overrides: Partial<SecretDetailProps> = {}, record: SecretMetadata = secret('s1', 'bank')) {
  const props: SecretDetailProps = {
    secret: record,
    onUpdate: vi.fn(() => Promise.resolve()),
    onUpdateFields: vi.fn(() => Promise.resolve()),
    onRename: vi.fn(() => Promise.resolve()),
    onDelete: vi.fn(() => Promise.resolve()),
    getFields: vi.fn(() => Promise.resolve({ ...login })),
    getProjectsForSecret: vi.fn(() => Promise.resolve([])),
    allProjects: [],
    onAssignProject: vi.fn(() => Promise.resolve()),
    onUnassignProject: vi.fn(() => Promise.resolve()),
    ...overrides,
  };
  return { props, ...render(<SecretDetail {...props} />) };
}

const fieldRow = (name: string) =>
  [...document.querySelectorAll<HTMLElement>('.field-row')].find((r) => r.firstChild!.textContent === name)!;
const valueOf = (name: string) => fieldRow(name).querySelector('.field-value')!.textContent;
const loadFields = async () => {
  fireEvent.click(screen.getByText('Click to load fields'));
  await elapse();
};

it('loads the fields once, masks a sensitive one as eight bullets and reveals it on a click of its row', async () => {
  const { props } = detail();
  await loadFields();
  expect(props.getFields).toHaveBeenCalledWith('bank');
  expect(valueOf('Password')).toBe('••••••••');
  expect(valueOf('username')).toBe('zed');
  fireEvent.click(fieldRow('Password'));
  await elapse();
  expect(valueOf('Password')).toBe('correct horse battery staple');
  fireEvent.click(fieldRow('Password'));
  await elapse();
  expect(valueOf('Password')).toBe('••••••••');
  expect(props.getFields).toHaveBeenCalledTimes(1);
  expect(clipboard.writeText).not.toHaveBeenCalled();
});

it('copies a value, marks it "Copied" for two seconds and takes it off the clipboard later', async () => {
  detail();
  await loadFields();
  fireEvent.click(fieldRow('username'));
  await elapse();
  expect(clipboard.text).toBe('zed');
  expect(fieldRow('username').querySelector('button')!.textContent).toBe('Copied');
  await elapse(1999);
  expect(fieldRow('username').querySelector('button')!.textContent).toBe('Copied');
  await elapse(1);
  expect(fieldRow('username').querySelector('button')!.textContent).toBe('Copy');

  // Copy on a masked field copies without revealing it.
  fireEvent.click(fieldRow('Password').querySelector('button')!);
  await elapse();
  expect(clipboard.text).toBe('correct horse battery staple');
  expect(valueOf('Password')).toBe('••••••••');
  await elapse(clipboardClearMs);
  expect(clipboard.text).toBe('');
});

it('leaves the clipboard alone when the user copied something else meanwhile', async () => {
  detail();
  await loadFields();
  fireEvent.click(fieldRow('username'));
  await elapse();
  clipboard.text = 'copied elsewhere';
  await elapse(clipboardClearMs);
  expect(clipboard.text).toBe('copied elsewhere');
});

it.each([
  { case: 'an empty value', fail: false },
  { case: 'a clipboard that refuses', fail: true },
])('copying with $case shows no mark', async ({ fail }) => {
  if (fail) clipboard.writeText.mockRejectedValue(new Error('not allowed'));
  detail();
  await loadFields();
  fireEvent.click(fieldRow(fail ? 'username' : 'url'));
  await elapse();
  expect(screen.queryByText('Copied')).toBeNull();
  if (!fail) expect(clipboard.writeText).not.toHaveBeenCalled();
});

it('a failed load leaves nothing cached; an empty map keeps the load line and is not fetched again', async () => {
  const getFields = vi.fn().mockRejectedValueOnce('vault is locked').mockResolvedValueOnce({});
  detail({ getFields });
  for (let i = 0; i < 3; i++) {
    await loadFields();
    expect(screen.getByText('Click to load fields')).toBeTruthy();
  }
  expect(getFields).toHaveBeenCalledTimes(2);
});

it('edits every field at once; a failed save keeps the editor, a saved one becomes what is shown', async () => {
  const onUpdateFields = vi.fn().mockRejectedValueOnce('write failed').mockResolvedValue(undefined);
  const { props } = detail({ onUpdateFields });
  await loadFields();
  fireEvent.click(screen.getByText('Edit fields'));
  await elapse();
  expect(document.querySelector('.fields-card')!.getAttribute('style')).toContain('rgba(10, 132, 255, 0.45)');
  expect(Object.keys(login).map((name) => (screen.getByLabelText(name) as HTMLInputElement).autocomplete)).toEqual([
    'off',
    'off',
    'off',
    'off',
  ]);
  fireEvent.change(screen.getByLabelText('username'), { target: { value: 'bob' } });
  fireEvent.click(screen.getByText('Save'));
  await elapse();
  expect(screen.getByLabelText('username')).toBeTruthy();
  fireEvent.click(screen.getByText('Save'));
  await elapse();
  expect(onUpdateFields).toHaveBeenLastCalledWith('s1', { ...login, username: 'bob' });
  expect(valueOf('username')).toBe('bob');
  expect(props.getFields).toHaveBeenCalledTimes(1);

  fireEvent.click(screen.getByText('Edit fields'));
  await elapse();
  fireEvent.change(screen.getByLabelText('username'), { target: { value: 'eve' } });
  fireEvent.click(screen.getByText('Cancel'));
  expect(valueOf('username')).toBe('bob');
});

it.each([
  { typed: 'bank', key: 'Enter', call: null },
  { typed: '   ', key: 'Enter', call: null },
  { typed: 'new bank', key: 'Escape', call: null },
  { typed: '  new bank ', key: 'Enter', call: 'new bank' },
])('rename typed $typed then $key calls $call', async ({ typed, key, call }) => {
  const { props } = detail();
  fireEvent.click(screen.getByTitle('Click to rename'));
  fireEvent.change(screen.getByLabelText('New name'), { target: { value: typed } });
  fireEvent.keyDown(screen.getByLabelText('New name'), { key });
  await elapse();
  if (call) expect(props.onRename).toHaveBeenCalledWith('s1', call);
  else expect(props.onRename).not.toHaveBeenCalled();
  expect(screen.queryByLabelText('New name')).toBeNull();
});

it('a failed rename leaves the editor open', async () => {
  detail({ onRename: vi.fn(() => Promise.reject('name taken')) });
  fireEvent.click(screen.getByTitle('Click to rename'));
  fireEvent.change(screen.getByLabelText('New name'), { target: { value: 'other' } });
  fireEvent.click(screen.getByText('Save'));
  await elapse();
  expect((screen.getByLabelText('New name') as HTMLInputElement).value).toBe('other');
});

it.each([
  { origin: 'human' as const, button: '⚠️ Mark as Shared (allow AI writes)', to: 'shared' },
  { origin: 'shared' as const, button: '🔒 Revoke AI write access', to: 'human' },
])('a $origin secret offers to change its write access to $to', async ({ origin, button, to }) => {
  const { props } = detail({}, secret('s1', 'bank', { origin }));
  expect(screen.queryByText(/created by an AI agent/)).toBeNull();
  fireEvent.click(screen.getByText(button));
  await elapse();
  expect(props.onUpdate).toHaveBeenCalledWith('s1', { origin: to });
});

it('a secret an agent created shows its badge and the note, and no way to change its origin', () => {
  detail({}, secret('s1', 'bank', { origin: 'claude' }));
  expect(document.querySelector('.origin-badge')!.textContent).toBe('🤖 AI Created');
  expect(screen.getByText('🤖 This secret was created by an AI agent. Its origin cannot be changed.')).toBeTruthy();
  expect(document.querySelector('.write-access')).toBeNull();
});

it('a record without an origin reads Human Only but offers no write-access card', () => {
  detail({}, secret('s1', 'bank', { origin: undefined }));
  expect(document.querySelector('.origin-badge')!.textContent).toBe('🔒 Human Only');
  expect(document.querySelector('.write-access')).toBeNull();
  expect(document.querySelector('.origin-note')).toBeNull();
});

it('the AI read switch asks for the opposite of the record, even while another action is busy', async () => {
  const slow = pending<void>();
  const onUpdate = vi.fn().mockReturnValueOnce(slow.promise).mockResolvedValue(undefined);
  detail({ onUpdate }, secret('s1', 'bank', { ai_accessible: true }));
  fireEvent.click(screen.getByText('⚠️ Mark as Shared (allow AI writes)'));
  expect((screen.getByText('⚠️ Mark as Shared (allow AI writes)') as HTMLButtonElement).disabled).toBe(true);
  fireEvent.click(screen.getByRole('switch'));
  expect(onUpdate).toHaveBeenLastCalledWith('s1', { ai_accessible: false });
  slow.resolve();
  await elapse();
  expect((screen.getByText('⚠️ Mark as Shared (allow AI writes)') as HTMLButtonElement).disabled).toBe(false);
});

it('picks an emoji icon from the picker, and offers to remove an icon only when there is one', async () => {
  const { props, rerender } = detail();
  expect(screen.queryByText('Remove icon')).toBeNull();
  expect(document.querySelector('.detail-avatar')!.textContent).toBe('B');
  fireEvent.click(screen.getByTitle('Click to pick emoji icon'));
  expect(document.querySelector('.emoji-picker [data-theme="dark"]')).toBeTruthy();
  fireEvent.click(screen.getByText('🦊'));
  await elapse();
  expect(props.onUpdate).toHaveBeenCalledWith('s1', { icon: '🦊' });
  expect(document.querySelector('.emoji-picker')).toBeNull();

  rerender(<SecretDetail {...props} secret={secret('s1', 'bank', { icon: '🦊' })} />);
  expect(document.querySelector('.detail-avatar')!.textContent).toBe('🦊');
  fireEvent.click(screen.getByText('Remove icon'));
  expect(props.onUpdate).toHaveBeenLastCalledWith('s1', { icon: '' });
});

it('assigns to a project it lacks, fetching its projects again; the chip\'s x unassigns', async () => {
  const web = project('web', 'Web');
  const ops = project('ops', 'Ops');
  const getProjectsForSecret = vi.fn().mockResolvedValueOnce([web]).mockResolvedValueOnce([web, ops]).mockResolvedValue([ops]);
  const { props } = detail({ getProjectsForSecret, allProjects: [web, ops] });
  await elapse();
  expect([...document.querySelectorAll('.project-chip')].map((c) => c.firstChild!.textContent)).toEqual(['Web']);
  fireEvent.click(screen.getByText('+ Assign to project'));
  expect(screen.getAllByRole('menuitem').map((m) => m.textContent)).toEqual(['Ops']);
  fireEvent.click(screen.getByRole('menuitem'));
  await elapse();
  expect(props.onAssignProject).toHaveBeenCalledWith('s1', 'ops');
  expect(screen.queryByRole('menu')).toBeNull();
  fireEvent.click(screen.getByLabelText('Remove from Web'));
  await elapse();
  expect(props.onUnassignProject).toHaveBeenCalledWith('s1', 'web');
  expect(getProjectsForSecret).toHaveBeenCalledTimes(3);
  expect(screen.queryByText('Web')).toBeNull();
});

it('shows the dates, Expires only when set, notes with their line breaks and tags', () => {
  const day = (y: number, m: number, d: number) => new Date(y, m - 1, d, 12).getTime() / 1000;
  const dates = { created_at: day(2026, 1, 2), updated_at: day(2026, 3, 4), expires_at: day(2027, 12, 31) };
  detail({}, secret('s1', 'bank', { ...dates, notes: 'a\nb', tags: ['prod', 'eu'] }));
  expect([...document.querySelectorAll('.date-row')].map((r) => r.textContent)).toEqual([
    'CreatedJan 2, 2026',
    'UpdatedMar 4, 2026',
    'ExpiresDec 31, 2027',
  ]);
  expect(document.querySelector('.notes')!.textContent).toBe('a\nb');
  expect([...document.querySelectorAll('.tag')].map((t) => t.textContent)).toEqual(['prod', 'eu']);
});

it('an answer for the secret selected before is dropped: its values never show under the next one', async () => {
  const first = pending<FieldMap>();
  const getFields = vi.fn((name: string) => (name === 'bank' ? first.promise : Promise.resolve({ value: 'mail value' })));
  const secrets = [secret('s1', 'bank'), secret('s2', 'mail')];
  render(<VaultBrowser {...vaultProps({ secrets, getFields })} />);
  const row = (name: string) => screen.getByText(name, { selector: '.row-name' }).closest('.secret-row')!;
  fireEvent.click(row('bank'));
  fireEvent.click(screen.getByText('Click to load fields'));
  fireEvent.click(row('mail'));
  first.resolve({ ...login });
  await elapse();
  expect(screen.getByText('Click to load fields')).toBeTruthy();
  expect(document.body.textContent).not.toContain('zed');
  fireEvent.click(screen.getByText('Click to load fields'));
  await elapse();
  expect(getFields).toHaveBeenLastCalledWith('mail');
  expect(valueOf('value')).toBe('••••••••');
});

import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { AccessScreen, type AccessProps } from '../src/access/AccessScreen.tsx';
import { noVaultText } from '../src/access/rules.ts';

const dialog = vi.hoisted(() => ({ open: vi.fn<(options: unknown) => Promise<unknown>>() }));
vi.mock('@belmorix/bridge/dialog', () => dialog);

const phrase = Array.from({ length: 24 }, (_, i) => `word${i + 1}`).join(' ');
let order: string[];
let props: AccessProps;

function vault(isInitialized: boolean): AccessProps {
  const step =
    <A extends unknown[], R>(name: string, answer: R) =>
    (...args: A) => {
      order.push(`${name} ${args.join(' | ')}`);
      return Promise.resolve(answer);
    };
  return {
    isInitialized,
    unlock: vi.fn(step('unlock', undefined)),
    generateRecoveryPhrase: vi.fn(step('generate', phrase)),
    saveRecovery: vi.fn(step('save', undefined)),
    restoreFromPhrase: vi.fn(step('restore', undefined)),
    checkVaultAt: vi.fn(step('check', true)),
    setVaultLocation: vi.fn(step('move', undefined)),
  };
}

beforeEach(() => {
  vi.useFakeTimers();
  order = [];
  dialog.open.mockReset().mockResolvedValue(null);
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const elapse = (ms = 0) => act(() => vi.advanceTimersByTimeAsync(ms));
const click = (name: string) => fireEvent.click(screen.getByRole('button', { name }));
const type = (placeholder: string, value: string) => fireEvent.change(screen.getByPlaceholderText(placeholder), { target: { value } });
const enter = (placeholder: string) => fireEvent.keyDown(screen.getByPlaceholderText(placeholder), { key: 'Enter' });
const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;
const alertText = () => screen.queryByRole('alert')?.textContent ?? '';
const heading = () => screen.getByRole('heading', { level: 3 }).textContent;

function show(isInitialized: boolean) {
  props = vault(isInitialized);
  const view = render(<AccessScreen {...props} />);
  return (next: Partial<AccessProps>) => view.rerender(<AccessScreen {...props} {...next} />);
}

// From the Welcome screen through steps 1 and 2 with a valid location and password.
async function passSteps1And2(location = '/srv/vault', password = 'hunter22') {
  click('Create New Vault');
  type('e.g. ~/Documents/Lockmere', location);
  click('Next');
  type('Master password (min 8 characters)', password);
  type('Confirm password', password);
  click('Next');
  await elapse();
}

it('creates a vault in three steps: location, password, then the phrase saved before the first unlock', async () => {
  show(false);
  expect(screen.getByText('Welcome to Lockmere')).toBeTruthy();
  click('Create New Vault');
  expect(heading()).toBe('Step 1 of 3 — Choose Location');
  expect(button('Next').disabled).toBe(true);
  type('e.g. ~/Documents/Lockmere', '~/Vaults/Mine');
  click('Next');
  expect(heading()).toBe('Step 2 of 3 — Create Master Password');

  type('Master password (min 8 characters)', 'hunter22');
  type('Confirm password', 'hunter22');
  enter('Confirm password');
  await elapse();
  expect(heading()).toBe('Step 3 of 3 — Recovery Phrase');
  const cells = [...document.querySelectorAll('.phrase-grid > div')].map((c) => c.textContent);
  expect(cells).toHaveLength(24);
  expect(cells[0]).toBe('1.word1');
  expect(cells[23]).toBe('24.word24');
  expect(screen.queryByRole('button', { name: 'Back' })).toBeNull();

  expect(button('Complete Setup').disabled).toBe(true);
  fireEvent.click(screen.getByLabelText("I've saved my recovery phrase"));
  click('Complete Setup');
  await elapse();
  expect(order).toEqual(['move ~/Vaults/Mine', 'generate ', `save hunter22 | ${phrase}`, 'unlock hunter22']);
});

it.each([
  { password: '', confirmation: '', text: 'Password must be at least 8 characters' },
  { password: '1234567', confirmation: '1234567', text: 'Password must be at least 8 characters' },
  { password: '12345678', confirmation: '12345687', text: 'Passwords do not match' },
])('step 2 refuses $password / $confirmation with "$text" and calls nothing', ({ password, confirmation, text }) => {
  show(false);
  click('Create New Vault');
  type('e.g. ~/Documents/Lockmere', '/srv/vault');
  click('Next');
  type('Master password (min 8 characters)', password);
  type('Confirm password', confirmation);
  click('Next');
  expect(alertText()).toBe(text);
  expect(heading()).toBe('Step 2 of 3 — Create Master Password');
  expect(order).toEqual([]);
});

it('refuses a relative location on step 1 before anything is created', () => {
  show(false);
  click('Create New Vault');
  type('e.g. ~/Documents/Lockmere', 'Documents/Lockmere');
  click('Next');
  expect(alertText()).toMatch(/^The vault location must be a full path/);
  expect(heading()).toBe('Step 1 of 3 — Choose Location');
  click('Back');
  expect(screen.getByText('Welcome to Lockmere')).toBeTruthy();
  click('Create New Vault');
  expect((screen.getByPlaceholderText('e.g. ~/Documents/Lockmere') as HTMLInputElement).value).toBe('');
});

it('a folder that already holds a vault leads from step 2 to the Unlock screen', async () => {
  const update = show(false);
  await passSteps1And2();
  update({ isInitialized: true }); // the status refresh after the move found the vault file
  expect(button('Unlock')).toBeTruthy();
  expect(screen.queryByText('Step 3 of 3 — Recovery Phrase')).toBeNull();
});

it('unlocks: an empty password calls nothing, a refusal shows its text and keeps the field, busy disables', async () => {
  show(true);
  enter('Master password');
  click('Unlock');
  expect(props.unlock).not.toHaveBeenCalled();

  vi.mocked(props.unlock).mockRejectedValueOnce('Invalid password');
  type('Master password', 'wrong');
  enter('Master password');
  await elapse();
  expect(alertText()).toBe('Invalid password');
  expect((screen.getByPlaceholderText('Master password') as HTMLInputElement).value).toBe('wrong');

  let finish!: () => void;
  vi.mocked(props.unlock).mockImplementationOnce(() => new Promise<void>((res) => (finish = res)));
  type('Master password', 'right one');
  click('Unlock');
  expect(alertText()).toBe('');
  expect(button('Unlocking...').disabled).toBe(true);
  enter('Master password');
  expect(props.unlock).toHaveBeenCalledTimes(2);
  finish();
  await elapse();
  expect(button('Unlock').disabled).toBe(false);
});

it('restores from a phrase typed over several lines, sent with single blanks; Back returns to Unlock', async () => {
  show(true);
  click('Restore from recovery phrase');
  expect(button('Restore Vault').disabled).toBe(true);
  type('word1 word2 word3 ... word24', '  abandon  ability\n\nable \n');
  vi.mocked(props.restoreFromPhrase).mockRejectedValueOnce('Incorrect recovery phrase or corrupted file');
  click('Restore Vault');
  await elapse();
  expect(props.restoreFromPhrase).toHaveBeenCalledWith('abandon ability able');
  expect(alertText()).toBe('Incorrect recovery phrase or corrupted file');
  click('Back');
  expect(button('Unlock')).toBeTruthy();
  expect(alertText()).toBe('');
  click('Restore from recovery phrase');
  expect((screen.getByPlaceholderText('word1 word2 word3 ... word24') as HTMLTextAreaElement).value).toBe('');
});

it.each([
  { path: '/srv/empty', found: false, text: noVaultText, checked: [['/srv/empty']] },
  { path: 'vaults/mine', found: true, text: 'The vault location must be a full path', checked: [] },
])('opening $path stays on the pick step with "$text"', async ({ path, found, text, checked }) => {
  show(false);
  vi.mocked(props.checkVaultAt).mockResolvedValue(found);
  click('Open Existing Vault');
  type('Vault folder path', path);
  click('Continue');
  await elapse();
  expect(alertText().startsWith(text)).toBe(true);
  expect(vi.mocked(props.checkVaultAt).mock.calls).toEqual(checked);
  expect(props.setVaultLocation).not.toHaveBeenCalled();
  expect(button('Continue')).toBeTruthy();
});

it('opens a vault found elsewhere: the chosen folder is moved to, then its password is asked', async () => {
  show(false);
  dialog.open.mockResolvedValueOnce('/media/usb/Lockmere');
  click('Open Existing Vault');
  expect(button('Continue').disabled).toBe(true);
  click('Browse');
  await elapse();
  expect(dialog.open).toHaveBeenCalledWith({ directory: true, multiple: false });
  click('Continue');
  await elapse();
  expect(order).toEqual(['check /media/usb/Lockmere', 'move /media/usb/Lockmere']);
  // Here the status refresh failed, so the vault is not known to exist: the password step.
  expect(screen.getByText('/media/usb/Lockmere')).toBeTruthy();
  type('Master password', 'hunter22');
  click('Unlock Vault');
  await elapse();
  expect(props.unlock).toHaveBeenCalledWith('hunter22');
  click('Back');
  expect(button('Continue')).toBeTruthy();
});

it('a cancelled or failed folder dialog leaves the typed path', async () => {
  show(false);
  click('Open Existing Vault');
  type('Vault folder path', '/typed');
  dialog.open.mockResolvedValueOnce(null);
  click('Browse');
  await elapse();
  dialog.open.mockRejectedValueOnce('no display');
  click('Browse');
  await elapse();
  expect((screen.getByPlaceholderText('Vault folder path') as HTMLInputElement).value).toBe('/typed');
});

it('copies the phrase and reads "✓ Copied" for two seconds', async () => {
  const writeText = vi.fn(() => Promise.resolve());
  Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
  show(false);
  await passSteps1And2();
  click('Copy to clipboard');
  await elapse();
  expect(writeText).toHaveBeenCalledWith(phrase);
  expect(button('✓ Copied').className).toContain('copied');
  await elapse(1_999);
  expect(button('✓ Copied')).toBeTruthy();
  await elapse(1);
  expect(button('Copy to clipboard')).toBeTruthy();
});

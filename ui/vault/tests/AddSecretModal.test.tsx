import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, expect, it, vi } from 'vitest';
import { AddSecretModal } from '../src/secret/AddSecretModal.tsx';

vi.mock('emoji-mart', async () => (await import('./mocks.ts')).emojiModule());
vi.mock('@emoji-mart/data/sets/15/native.json', () => ({ default: {} }));

afterEach(cleanup);

function form(onSave = vi.fn((..._: unknown[]) => Promise.resolve())) {
  const onClose = vi.fn();
  render(<AddSecretModal onSave={onSave} onClose={onClose} />);
  return { onSave, onClose };
}
const type = (placeholder: string, value: string) =>
  fireEvent.change(screen.getByPlaceholderText(placeholder), { target: { value } });
const save = () => act(async () => fireEvent.click(screen.getByText('Save')));
const alertText = () => screen.queryByRole('alert')?.textContent ?? null;
const customRows = () =>
  [...document.querySelectorAll('.custom-row')].map((r) => [...r.querySelectorAll('input')].map((i) => i.value));

it.each([
  { name: '', password: 'pw', error: 'Name is required' },
  { name: '  ', password: 'pw', error: 'Name is required' },
  { name: 'db', password: '   ', error: 'At least one field must have a value' },
])('refuses name $name with password $password: $error', async ({ name, password, error }) => {
  const { onSave } = form();
  type('My secret', name);
  type('password', password);
  await save();
  expect(alertText()).toBe(error);
  expect(onSave).not.toHaveBeenCalled();
});

it('a Password with only its password saves username and url as empty texts, with tags split and trimmed', async () => {
  const { onSave } = form();
  type('My secret', '  db  ');
  type('password', 'pw');
  type('Comma-separated tags', ' prod, ,db ');
  type('Optional notes...', 'rotated\nmonthly');
  await save();
  expect(onSave).toHaveBeenCalledWith(
    'db',
    'Password',
    { username: '', password: 'pw', url: '' },
    ['prod', 'db'],
    false,
    'rotated\nmonthly',
    null,
    undefined,
    'human',
  );
  expect(alertText()).toBeNull();
});

it('types the four secret template names as password inputs and the rest openly', () => {
  form();
  const kind = screen.getByLabelText('Kind');
  const inputTypes = () =>
    Object.fromEntries(
      [...document.querySelectorAll<HTMLInputElement>('input[id^="template-"]')].map((i) => [i.placeholder, i.type]),
    );
  expect(inputTypes()).toEqual({ username: 'text', password: 'password', url: 'text' });
  fireEvent.change(kind, { target: { value: 'SshKey' } });
  expect(inputTypes()).toEqual({ private_key: 'password', passphrase: 'password', host: 'text' });
  fireEvent.change(kind, { target: { value: 'Certificate' } });
  expect(inputTypes()).toEqual({ cert_pem: 'text', key_pem: 'text' });
  // Values typed openly are kept out of the browser's form history.
  fireEvent.click(screen.getByText('+ Add custom field'));
  const values = [...document.querySelectorAll<HTMLInputElement>('input[id^="template-"], input[placeholder="Value"]')];
  expect(values.map((i) => i.autocomplete)).toEqual(['off', 'off', 'off']);
});

it('changing the kind empties the template values but keeps the custom rows; a custom row may override', async () => {
  const { onSave } = form();
  type('My secret', 'stripe');
  type('password', 'typed before');
  fireEvent.click(screen.getByText('+ Add custom field'));
  fireEvent.click(screen.getByText('+ Add custom field'));
  const [name1, value1, name2] = document.querySelectorAll<HTMLInputElement>('.custom-row input');
  fireEvent.change(name1, { target: { value: ' service ' } });
  fireEvent.change(value1, { target: { value: ' payments ' } });
  fireEvent.change(name2, { target: { value: '  ' } });
  fireEvent.change(screen.getByLabelText('Kind'), { target: { value: 'ApiKey' } });
  expect(screen.queryByPlaceholderText('password')).toBeNull();
  expect(customRows()).toEqual([
    [' service ', ' payments '],
    ['  ', ''],
  ]);
  type('key', 'sk_live');
  await save();
  expect(onSave.mock.calls[0].slice(1, 3)).toEqual(['ApiKey', { key: 'sk_live', service: ' payments ', scopes: '' }]);
});

it('Shared write access shows its caution and is what gets saved, with the chosen icon and AI read access', async () => {
  const { onSave } = form();
  expect(document.querySelector('.shared-notice')).toBeNull();
  fireEvent.click(screen.getByText('⚠️ Shared'));
  expect(document.querySelector('.shared-notice')!.textContent).toContain(
    "AI agents can update this secret's values via MCP. Only use Shared for dynamic credentials you expect AI to rotate.",
  );
  fireEvent.click(screen.getByLabelText('Icon'));
  fireEvent.click(screen.getByText('🔥'));
  expect(document.querySelector('.emoji-picker')).toBeNull();
  expect(screen.getByLabelText('Icon').textContent).toBe('🔥');
  fireEvent.click(screen.getByLabelText('Allow AI read access'));
  type('My secret', 'token');
  type('username', 'bot');
  await save();
  const [, , , , ai, , , icon, origin] = onSave.mock.calls[0];
  expect([ai, icon, origin]).toEqual([true, '🔥', 'shared']);
});

it('a click beside the picker closes it without choosing', () => {
  form();
  fireEvent.click(screen.getByLabelText('Icon'));
  fireEvent.click(document.querySelector('.emoji-layer')!);
  expect(document.querySelector('.emoji-picker')).toBeNull();
  expect(screen.getByLabelText('Icon').textContent).toBe('😀');
});

it('shows "Saving..." while busy, then the failure text with every input kept', async () => {
  let fail!: (reason: unknown) => void;
  const { onSave, onClose } = form(vi.fn(() => new Promise<void>((_, reject) => (fail = reject))));
  type('My secret', 'db');
  type('username', 'me');
  await save();
  expect((screen.getByText('Saving...') as HTMLButtonElement).disabled).toBe(true);
  await act(async () => fail('a secret named db already exists'));
  expect(alertText()).toBe('a secret named db already exists');
  expect((screen.getByPlaceholderText('username') as HTMLInputElement).value).toBe('me');
  expect(screen.getByText('Save')).toBeTruthy();
  expect(onSave).toHaveBeenCalledTimes(1);
  expect(onClose).not.toHaveBeenCalled();
});

it('closes from Cancel and from the overlay, not from a click inside the card', () => {
  const { onClose } = form();
  fireEvent.click(screen.getByRole('dialog'));
  expect(onClose).not.toHaveBeenCalled();
  fireEvent.click(screen.getByText('Cancel'));
  fireEvent.click(document.querySelector('.overlay')!);
  expect(onClose).toHaveBeenCalledTimes(2);
});

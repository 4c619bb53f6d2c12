import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { SecurityView } from '../src/views/SecurityView.tsx';
import { commands, pending, resetCommands } from './bridge-double.ts';

vi.mock('../src/commands.ts', async () => ({ invoke: (await import('./bridge-double.ts')).hubInvoke }));

const info = { bearer_token_preview: 'abcd…wxyz', data_dir: '/home/u/.local/share/pellmoor', ports: {}, advertised_host: 'h' };

beforeEach(() => {
  resetCommands({ get_hub_info: vi.fn().mockResolvedValue(info) });
});

afterEach(cleanup);

const settle = () => act(async () => {});

it('reads "…" until the hub information arrives, and never shows the audit token', async () => {
  const answer = pending<unknown>();
  commands.get_hub_info = () => answer.promise;
  render(<SecurityView />);
  expect(screen.getAllByText('…')).toHaveLength(4);
  answer.resolve(info);
  await settle();
  expect(screen.getByTestId('token-preview').textContent).toBe('abcd…wxyz');
  expect(screen.getByText('/home/u/.local/share/pellmoor/tls/audit_client_config.json')).toBeTruthy();
  expect(screen.getByText('withheld — filesystem only')).toBeTruthy();
});

it('disables the certificate rotation while it runs and shows its text', async () => {
  const rotation = pending<string>();
  commands.rotate_tls_cert = () => rotation.promise;
  render(<SecurityView />);
  fireEvent.click(screen.getByRole('button', { name: 'Rotate TLS Cert' }));
  const button = screen.getByRole('button', { name: 'Rotating…' }) as HTMLButtonElement;
  expect(button.disabled).toBe(true);
  rotation.resolve('TLS cert rotated');
  await settle();
  expect(screen.getByRole('status').textContent).toBe('TLS cert rotated');
  expect((screen.getByRole('button', { name: 'Rotate TLS Cert' }) as HTMLButtonElement).disabled).toBe(false);
});

it('confirms the credential rotation, saying what follows; Cancel calls nothing', async () => {
  commands.rotate_credentials = vi.fn().mockRejectedValueOnce('remove server.key: denied').mockResolvedValue('Credentials removed');
  render(<SecurityView />);
  fireEvent.click(screen.getByRole('button', { name: 'Rotate Credentials…' }));
  const warning = screen.getByRole('alert').textContent!;
  expect(warning).toMatch(/^This invalidates all tokens\. Restart required: Pellmoor serves the new certificate only after it restarts\./);
  expect(warning).toContain('re-import its configuration');
  expect(warning).toContain('audit trail written under the old token can no longer be read');
  fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
  expect(commands.rotate_credentials).not.toHaveBeenCalled();

  fireEvent.click(screen.getByRole('button', { name: 'Rotate Credentials…' }));
  fireEvent.click(screen.getByRole('button', { name: 'Confirm' }));
  await settle();
  expect(screen.getByRole('status').className).toContain('message-fail');
  expect(screen.getByRole('button', { name: 'Confirm' })).toBeTruthy();
  fireEvent.click(screen.getByRole('button', { name: 'Confirm' }));
  await settle();
  expect(screen.getByRole('status').textContent).toBe('Credentials removed');
  expect(screen.queryByRole('button', { name: 'Confirm' })).toBeNull();
  expect(screen.getByRole('button', { name: 'Rotate Credentials…' })).toBeTruthy();
});

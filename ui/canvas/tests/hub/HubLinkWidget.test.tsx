// The hub link widget against a recording back end: the state from ping and host, an import that
// works, one that fails, and a disconnect that the back end cannot carry out.
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, expect, it } from 'vitest';
import { HubLinkWidget } from '../../src/hub/HubLinkWidget.tsx';
import { fakeBackEnd } from '../document/backEnd.ts';

afterEach(cleanup);

const settle = () => act(async () => {});

function widget(answers: Parameters<typeof fakeBackEnd>[0]) {
  const back = fakeBackEnd(answers);
  render(<HubLinkWidget invoke={back.invoke} />);
  return back;
}

const button = () => screen.getByRole('button', { name: 'Hub link' });
async function choose(text: string) {
  const input = document.querySelector<HTMLInputElement>('input[type=file]')!;
  fireEvent.change(input, { target: { files: [new File([text], 'client_config.json', { type: 'application/json' })] } });
  await waitFor(() => expect(screen.getByText('Import client_config.json')).toBeTruthy(), { timeout: 2000 });
}

it('imports the hub client_config.json through hub_configure and shows the new link', async () => {
  let linked = false;
  const back = widget({
    hub_ping: async () => linked,
    hub_host: async () => (linked ? '10.1.2.3' : 'not configured'),
    hub_configure: async () => {
      linked = true;
      return null;
    },
  });
  await settle();
  expect(button().title).toBe('Hub: disconnected — click to configure');
  fireEvent.click(button());
  expect(screen.getByText('Disconnected')).toBeTruthy();
  await choose(JSON.stringify({ host: '10.1.2.3', ports: { api: 4001 }, cert_pem: 'PEM', token: 'tok', app: 'Pellmoor' }));
  expect(back.named('hub_configure')).toEqual([{ host: '10.1.2.3', port: 4001, certPem: 'PEM', token: 'tok' }]);
  expect(button().title).toBe('Hub: 10.1.2.3');
  expect(screen.getByRole('dialog').textContent).toContain('Connected · 10.1.2.3');
  expect(screen.getByText('Import client_config.json')).toBeTruthy();
});

it.each([
  { name: 'a file without ports', text: JSON.stringify({ host: 'h', cert_pem: 'p', token: 't' }), error: 'client_config.json has no "ports" object', configures: 0 },
  { name: 'a file that is not JSON', text: '{ nope', error: 'JSON', configures: 0 },
  { name: 'the command failing', text: JSON.stringify({ host: 'h', ports: { api: 1 } }), error: 'decode hub cert PEM', configures: 1 },
])('shows the failure of $name and leaves the link as it was', async ({ text, error, configures }) => {
  const back = widget({
    hub_ping: async () => false,
    hub_configure: async () => Promise.reject('decode hub cert PEM'),
  });
  await settle();
  fireEvent.click(button());
  await choose(text);
  expect(screen.getByRole('dialog').textContent).toContain(error);
  expect(back.named('hub_configure')).toHaveLength(configures);
  expect(button().title).toBe('Hub: disconnected — click to configure');
});

it('turns red and closes on disconnect even when the back end fails it', async () => {
  const back = widget({
    hub_ping: async () => true,
    hub_host: async () => 'hub.local',
    hub_disconnect: async () => Promise.reject(new Error('unreachable')),
  });
  await settle();
  fireEvent.click(button());
  await act(async () => fireEvent.click(screen.getByText('Disconnect')));
  expect(back.commands()).toContain('hub_disconnect');
  expect(screen.queryByRole('dialog')).toBeNull();
  expect(button().title).toBe('Hub: disconnected — click to configure');
});

it('closes on a press outside the panel and the button', async () => {
  widget({});
  await settle();
  fireEvent.click(button());
  fireEvent.pointerDown(screen.getByRole('dialog'));
  expect(screen.queryByRole('dialog')).not.toBeNull();
  fireEvent.pointerDown(document.body);
  expect(screen.queryByRole('dialog')).toBeNull();
});

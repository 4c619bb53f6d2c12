// The shell modules the Settings page reaches beyond its commands, replaced at the module boundary,
// and the answers of a memory server and its links as the application gives them.
import { vi } from 'vitest';
import type { HubRecord, ServerInfo } from '../../src/settings/commands.ts';
import { answer, type Answer } from '../bridge-double.ts';

export const autostart = {
  isEnabled: vi.fn<() => Promise<boolean>>(),
  enable: vi.fn<() => Promise<void>>(),
  disable: vi.fn<() => Promise<void>>(),
};
export const updater = { check: vi.fn<() => Promise<unknown>>() };
export const process = { relaunch: vi.fn<() => Promise<void>>() };

export const serverInfo = (token = 'a1b2c3d4'): ServerInfo => ({
  token_preview: `${token}${'•'.repeat(24)}`,
  client_config_path: '/home/ann/Neurovel/tls/client_config.json',
  port: 8076,
  tls_cert_path: '/home/ann/Neurovel/tls/server.crt',
});

export const hub = (over: Partial<HubRecord> = {}): HubRecord => ({
  host: null,
  cert_path: null,
  token_preview: null,
  configured: false,
  auto_detected: false,
  ...over,
});

export const unsetGraphwick = { host: null, cert_path: null, token_preview: null };

export const base = (): Record<string, Answer> => ({
  get_config: answer({ port: 8076, data_dir: '/home/ann/Neurovel' }),
  get_server_info: answer(serverInfo()),
  get_default_backup_path: answer('/home/ann/Neurovel/backups/neurovel-1.sql'),
  get_hf_endpoint: answer('https://huggingface.co'),
  get_graphwick_config: answer(unsetGraphwick),
  get_pellmoor_config: answer(hub()),
  get_hub_config_path: answer('/srv/ann-data/pellmoor/tls/client_config.json'),
});

// The shell modules the Settings tab reaches beyond its commands, replaced at the module boundary,
// and the answers of a server and a hub link as the application gives them.
import { vi } from 'vitest';
import type { HubLinkInfo, ServerInfo } from '../../src/commands.ts';

export const autostart = {
  isEnabled: vi.fn<() => Promise<boolean>>(),
  enable: vi.fn<() => Promise<void>>(),
  disable: vi.fn<() => Promise<void>>(),
};

export const updater = { check: vi.fn<() => Promise<unknown>>() };

export const now = Date.UTC(2026, 11, 17, 7, 0, 0);

export const serverInfo = (over: Partial<ServerInfo> = {}): ServerInfo => ({
  client_config_path: '/home/ann/.local/share/com.thinkrel.app/tls/client_config.json',
  port: 8002,
  server_dir: '/home/ann/Source/Thinkrel',
  tls_cert_path: '/home/ann/.local/share/com.thinkrel.app/tls/server.crt',
  token_preview: `0a1b2c3d${'•'.repeat(24)}`,
  ...over,
});

export const noLink: HubLinkInfo = {
  auto_detected: false,
  configured: false,
  cert_path: null,
  host: null,
  token_preview: null,
};

export const storedLink: HubLinkInfo = {
  auto_detected: false,
  configured: true,
  cert_path: '/home/ann/.local/share/com.thinkrel.app/tls/pellmoor.crt',
  host: '192.168.1.40',
  token_preview: `9f8e7d6c${'•'.repeat(24)}`,
};

export const autoLink: HubLinkInfo = { ...storedLink, auto_detected: true, cert_path: null, host: '127.0.0.1' };

// Hub events as the hub lists them, oldest first, `ago` milliseconds before now.
export const hubEvents = (...ago: number[]) =>
  ago.map((ms, i) => ({ id: i + 1, source_app: 'Thinkrel', hook_event_type: `event-${i + 1}`, timestamp: now - ms }));

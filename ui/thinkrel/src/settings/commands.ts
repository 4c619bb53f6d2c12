// The commands the Settings tab calls, with their arguments and results. The application answers
// with snake-case keys; arguments go out in camel case.
import { createInvoke } from '@belmorix/bridge';

export interface ServerInfo {
  client_config_path: string;
  port: number;
  server_dir: string;
  tls_cert_path: string;
  token_preview: string;
}

// "Configured" means a hub link is in use, stored or auto-detected.
export interface HubLinkInfo {
  auto_detected: boolean;
  configured: boolean;
  cert_path: string | null;
  host: string | null;
  token_preview: string | null;
}

export interface Health {
  documents?: number;
}

// One of the hub's event records; only these two fields are read.
export interface HubEvent {
  hook_event_type?: string;
  timestamp?: number;
}

type Nothing = { result: null };

export interface SettingsCommands {
  get_server_info: { result: ServerInfo };
  get_health: { result: Health };
  get_pellmoor_config: { result: HubLinkInfo };
  save_config: { args: { port: number; serverDir: string }; result: null };
  restart_server: Nothing;
  rotate_credentials: Nothing;
  check_pellmoor_health: { result: boolean };
  // The hub's list, oldest first; an object holding it as `events` is taken too.
  get_hub_recent_events: { args: { limit: number }; result: HubEvent[] | { events?: HubEvent[] } };
  save_pellmoor_config: { args: { host: string; certPath: string; token: string }; result: null };
  clear_pellmoor_config: Nothing;
  reimport_pellmoor_config: { result: { host: string } };
}

export const invoke = createInvoke<SettingsCommands>();

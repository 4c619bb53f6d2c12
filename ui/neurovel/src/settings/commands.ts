// The commands the Settings page calls, with the parts of their answers it reads.
import { createInvoke } from '@belmorix/bridge';
import type { UpdaterCommands } from '@belmorix/bridge/updater';

export interface ServerInfo {
  token_preview: string;
  client_config_path: string;
  port?: number;
  tls_cert_path?: string;
}

export interface LinkFields {
  host: string | null;
  cert_path: string | null;
  token_preview: string | null;
}

export interface HubRecord extends LinkFields {
  configured: boolean;
  auto_detected: boolean;
}

type Nothing = { result: unknown };
type LinkSave = { args: { host: string; certPath: string; token: string } } & Nothing;

export interface SettingsCommands extends UpdaterCommands {
  'plugin:process|restart': { result: null };
  'plugin:shell|open': { args: { path: string } } & Nothing;
  get_config: { result: { port: number; data_dir: string } };
  get_server_info: { result: ServerInfo };
  get_default_backup_path: { result: string };
  get_hf_endpoint: { result: string };
  save_config: { args: { port: number; dataDir?: string } } & Nothing;
  save_hf_endpoint: { args: { endpoint: string } } & Nothing;
  apply_claude_settings: Nothing;
  rotate_credentials: Nothing;
  export_database: { args: { path: string }; result: string };
  import_database: { args: { path: string }; result: string };
  get_project_facts: { args: { project: string }; result: string };
  write_claude_md: { args: { projectPath: string; content: string } } & Nothing;
  get_graphwick_config: { result: LinkFields };
  check_graphwick_health: { result: boolean };
  save_graphwick_config: LinkSave;
  clear_graphwick_config: Nothing;
  get_pellmoor_config: { result: HubRecord };
  get_hub_config_path: { result: string };
  check_pellmoor_health: { result: boolean };
  save_pellmoor_config: LinkSave;
  clear_pellmoor_config: Nothing;
}

export const invoke = createInvoke<SettingsCommands>();

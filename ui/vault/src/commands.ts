// Every command the vault's page calls, with its arguments and result, and the back end's events.
// The back end answers with snake-case keys; arguments go out in camel case.
import { createInvoke, listen } from '@belmorix/bridge';

export type SecretKind = 'Password' | 'ApiKey' | 'SshKey' | 'Certificate' | 'EnvFile' | 'Generic';
export type SecretOrigin = 'human' | 'claude' | 'shared';

export interface SecretMetadata {
  id: string;
  name: string;
  kind: SecretKind;
  tags: string[];
  ai_accessible: boolean;
  created_at: number;
  updated_at: number;
  last_accessed: number | null;
  expires_at: number | null;
  notes: string | null;
  icon: string | null;
  origin: SecretOrigin;
}

export interface Project {
  id: string;
  name: string;
  path: string | null;
  color: string;
  created_at: number;
}

// A secret's decrypted content: field name to value.
export type FieldMap = Record<string, string>;

export interface McpClientInfo {
  id: string;
  name: string;
  icon: string;
  config_path: string;
  app_installed: boolean;
  configured: boolean;
}

export interface HubStatus {
  configured: boolean;
  token_preview: string;
  api_url: string;
  cert_path: string;
}

export interface HubHealth {
  online: boolean;
  error: string | null;
}

export type AddSecretArgs = {
  name: string;
  kind: SecretKind;
  fields: FieldMap;
  tags: string[];
  aiAccessible: boolean;
  notes: string;
  expiresAt: number | null;
  icon?: string;
  origin: string;
};

export type UpdateSecretArgs = {
  id: string;
  aiAccessible?: boolean;
  tags?: string[];
  notes?: string | null;
  icon?: string | null;
  origin?: string;
};

type Nothing = { result: null };
type Pair = { args: { secretId: string; projectId: string }; result: null };

export interface VaultCommands {
  vault_status: { result: boolean };
  is_vault_initialized: { result: boolean };
  unlock_vault: { args: { password: string }; result: null };
  lock_vault: Nothing;
  list_secrets: { result: SecretMetadata[] };
  list_projects: { result: Project[] };
  list_all_assignments: { result: [string, string][] };
  add_secret: { args: AddSecretArgs; result: SecretMetadata };
  get_secret_fields: { args: { name: string }; result: FieldMap };
  delete_secret: { args: { id: string }; result: null };
  update_secret: { args: UpdateSecretArgs; result: SecretMetadata };
  rename_secret: { args: { id: string; newName: string }; result: SecretMetadata };
  update_secret_fields: { args: { id: string; fields: FieldMap }; result: null };
  generate_recovery_phrase: { result: string };
  save_recovery: { args: { password: string; phrase: string }; result: null };
  restore_from_phrase: { args: { phrase: string }; result: null };
  check_vault_at: { args: { path: string }; result: boolean };
  set_vault_location: { args: { path: string }; result: null };
  add_project: { args: { name: string; path: string | null; color: string }; result: Project };
  assign_secret: Pair;
  unassign_secret: Pair;
  list_secrets_for_project: { args: { projectId: string }; result: SecretMetadata[] };
  get_projects_for_secret: { args: { secretId: string }; result: Project[] };
  detect_mcp_clients: { result: McpClientInfo[] };
  configure_mcp_client: { args: { clientId: string }; result: null };
  remove_mcp_client: { args: { clientId: string }; result: null };
  hub_get_status: { result: HubStatus };
  hub_check_health: { result: HubHealth };
  hub_reimport_config: { result: string };
}

export const invoke = createInvoke<VaultCommands>();
export { listen };

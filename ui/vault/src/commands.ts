// Every command the vault's page calls, with its arguments and result, and the back end's events.
import { createInvoke, listen } from '@belmorix/bridge';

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

export interface VaultCommands {
  detect_mcp_clients: { result: McpClientInfo[] };
  configure_mcp_client: { args: { clientId: string }; result: null };
  remove_mcp_client: { args: { clientId: string }; result: null };
  hub_get_status: { result: HubStatus };
  hub_check_health: { result: HubHealth };
  hub_reimport_config: { result: string };
}

export const invoke = createInvoke<VaultCommands>();
export { listen };

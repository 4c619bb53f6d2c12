// Every command the hub's page calls, with its arguments and result; the updater's own are called
// through its module, which is typed by the same entries.
import { createInvoke } from '@belmorix/bridge';
import type { UpdaterCommands } from '@belmorix/bridge/updater';

export type Health = 'healthy' | 'idle' | 'unhealthy' | 'unknown';

export interface ModuleStat {
  name: string;
  health: Health | string;
  detail: string;
  event_count: number;
  last_rx_ms: number | null;
  is_registered: boolean;
}

export interface DrovelWorker {
  vm_id: string;
  role: string;
  host: string;
  port?: number | null;
  status: string;
  task_id?: string | null;
  model?: string | null;
  last_seen: number;
}

export interface DrovelTask {
  task_id: string;
  status: string;
  role: string;
  vm_id?: string | null;
  spec_id?: string | null;
  title: string;
  created_at: number;
  updated_at: number;
}

export interface Settings {
  agent_ports: Record<string, number>;
  retention_days?: number | null;
  advertised_host?: string | null;
}

export interface HubInfo {
  bearer_token_preview: string;
  data_dir: string;
  ports: { api: number; otlp: number; audit: number };
  advertised_host: string;
}

export type ConnectionStatus = 'configured' | 'not_configured' | 'not_detected' | 'coming_soon';

export interface ConnectionInfo {
  tool: string;
  status: ConnectionStatus | string;
  detail: string;
}

export interface MetricBucket {
  bucket_ms: number;
  total: number;
  avg: number;
  count: number;
  max: number;
}

type Text = { result: string };

export interface HubCommands extends UpdaterCommands {
  'plugin:app|version': { result: string };
  // The application replaces itself, so this call usually ends with the page rather than answering.
  'plugin:process|restart': { result: null };
  get_module_stats: { result: ModuleStat[] };
  get_drovel_workers: { args: { all: boolean }; result: DrovelWorker[] | null };
  get_drovel_tasks: { result: DrovelTask[] | null };
  create_drovel_task: {
    args: { title: string; role: string; vmId: string | null; specId: string | null };
    result: unknown;
  };
  configure_claude_code: Text;
  get_settings: { result: Settings };
  save_settings: { args: { settings: Settings }; result: null };
  get_hub_info: { result: HubInfo };
  update_advertised_host: { args: { host: string }; result: unknown };
  update_retention_days: { args: { days: number }; result: unknown };
  rotate_tls_cert: Text;
  rotate_credentials: Text;
  get_connection_statuses: { result: ConnectionInfo[] };
  configure_claude_code_conn: Text;
  unconfigure_claude_code_conn: Text;
  configure_gemini: Text;
  unconfigure_gemini: Text;
  configure_codex: Text;
  unconfigure_codex: Text;
  configure_goose: Text;
  unconfigure_goose: Text;
  get_metric_names: { result: string[] };
  get_metric_buckets: { args: { metricName: string; bucketMinutes: number; limit: number }; result: MetricBucket[] };
}

export const invoke = createInvoke<HubCommands>();

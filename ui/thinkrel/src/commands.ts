// Every command the page calls, with its arguments and the parts of its answer the page reads;
// the knowledge server's answers pass through unchanged, so every field it may leave out is optional.
import { createInvoke } from '@belmorix/bridge';
import type { UpdaterCommands } from '@belmorix/bridge/updater';

export interface DocSummary {
  id: string;
  title?: string;
  doc_type?: string;
  scope?: string;
  project?: string | null;
  language?: string | null;
  tags?: string[];
  created_at?: string;
  snippet?: string;
}

export interface FullDocument extends DocSummary {
  content?: string;
  source_type?: string;
  source_path?: string | null;
  source_url?: string | null;
}

export interface Stats {
  total_documents?: number;
  by_doc_type?: Record<string, number>;
}

export interface UploadOutcome {
  imported?: boolean;
  reason?: string;
}

export interface ScanResult {
  scanned?: number;
  imported?: number;
  skipped?: number;
  errors?: { file: string; error: string }[];
}

export interface ServerInfo {
  client_config_path: string;
  port: number;
  server_dir: string;
  tls_cert_path: string;
  token_preview: string;
}

export interface HubLinkInfo {
  auto_detected: boolean;
  configured: boolean;
  cert_path: string | null;
  host: string | null;
  token_preview: string | null;
}

export interface HubEvent {
  hook_event_type?: string;
  timestamp?: number;
}

type Nothing = { result: unknown };

export interface ThinkrelCommands extends UpdaterCommands {
  'plugin:app|version': { result: string };
  // The application replaces itself, so this call usually ends with the page rather than answering.
  'plugin:process|restart': { result: null };
  list_documents: {
    args: { tag: string | null; project: string | null; docType: string | null; scope: string | null; limit: number; offset: number };
    result: { documents?: DocSummary[] };
  };
  get_document: { args: { docId: string }; result: FullDocument };
  delete_document: { args: { docId: string }; result: unknown };
  upload_files: {
    args: { paths: string[]; project: string | null; scope: string; tags: string | null };
    result: { results?: UploadOutcome[] };
  };
  import_git: {
    args: { url: string; branch: string; globPattern: string; tags: string[]; project: string | null; scope: string };
    result: { error?: string; imported?: number; url?: string };
  };
  scan_inbox: { result: ScanResult };
  search_knowledge: { args: { query: string; limit: number; project: string | null }; result: { results?: DocSummary[] } };
  get_tags: { result: { tags?: string[] } };
  get_stats: { result: Stats };
  get_projects: { result: { projects?: string[] } };
  get_health: { result: { documents?: number } };
  get_config: { result: { port: number; server_dir: string } };
  get_server_info: { result: ServerInfo };
  get_client_config_path: { result: string };
  save_config: { args: { port: number; serverDir: string }; result: unknown };
  restart_server: Nothing;
  rotate_credentials: Nothing;
  get_pellmoor_config: { result: HubLinkInfo };
  get_hub_config_path: { result: string };
  check_pellmoor_health: { result: boolean };
  get_hub_recent_events: { args: { limit: number }; result: HubEvent[] | { events?: HubEvent[] } };
  save_pellmoor_config: { args: { host: string; certPath: string; token: string }; result: unknown };
  clear_pellmoor_config: Nothing;
  reimport_pellmoor_config: { result: { host?: string } };
}

export const invoke = createInvoke<ThinkrelCommands>();

// The commands the Status page polls and its two buttons call; the memory server's answers pass
// through unchanged, so every field it may leave out is optional.
import { createInvoke } from '@belmorix/bridge';

export interface Stats {
  total_chunks?: number;
  total_sessions?: number;
  embedding_backend?: string;
  db_backend?: string;
}

export interface Pipeline {
  pipeline?: string;
  pending_bronze?: number;
  processed_today?: number;
}

export interface Embedding {
  downloaded?: boolean;
  downloading?: boolean;
  download_url?: string;
  model?: string;
  last_error?: string;
}

type Nothing = { result: unknown };

export interface StatusCommands {
  get_health: Nothing;
  get_stats: { result: Stats };
  get_pipeline_status: { result: Pipeline };
  get_embedding_status: { result: Embedding };
  get_pellmoor_config: { result: { configured?: boolean } };
  check_pellmoor_health: { result: boolean };
  download_embedding_model: Nothing;
  restart_server: Nothing;
}

export const invoke = createInvoke<StatusCommands>();

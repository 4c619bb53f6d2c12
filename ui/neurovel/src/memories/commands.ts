// The commands both memory views call; the memory server's answers pass through unchanged, so
// every field it may leave out is optional.
import { createInvoke } from '@belmorix/bridge';

export interface Memory {
  id: string;
  type: string;
  content: string;
  project?: string | null;
  tags?: string[] | null;
  source_file?: string | null;
  created_at: string;
  session_id?: string | null;
  superseded_by?: string | null;
  supersedes?: string | null;
}

export type MemoryQuery = {
  limit: number;
  offset: number;
  project?: string;
  memoryType?: string;
  search?: string;
  includeSuperseded?: true;
};

type Nothing = { result: unknown };

export interface MemoryCommands {
  get_memories: { args: MemoryQuery; result: { items?: Memory[]; total?: number } };
  delete_memory: { args: { id: string } } & Nothing;
  get_projects: { result: { projects?: string[] } };
  open_memory_browser: Nothing;
}

export const invoke = createInvoke<MemoryCommands>();

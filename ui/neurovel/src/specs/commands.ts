// The spec commands the Specs page calls, with the parts of their answers it reads; the memory
// server's answers pass through unchanged, so every field it may leave out is optional.
import { createInvoke } from '@belmorix/bridge';

export interface Task {
  id: string;
  hash_id: string;
  title: string;
  status: string;
  priority: number;
  blocked_by?: string[] | null;
}

export interface Spec {
  id: string;
  hash_id: string;
  title: string;
  description?: string;
  status: string;
  spec_type: string;
  updated_at: string;
  tasks?: Task[];
}

type Nothing = { result: unknown };

export interface SpecCommands {
  get_specs: { args: { project: string; status?: string }; result: { specs?: Spec[] } };
  get_spec: { args: { specId: string }; result: Spec };
  create_spec: { args: { title: string; description: string; project: string; specType: string } } & Nothing;
  update_spec_status_cmd: { args: { specId: string; status: string } } & Nothing;
  add_task: {
    args: { specId: string; title: string; description: string; priority: number; blocks: string[] };
  } & Nothing;
  complete_task_cmd: { args: { taskId: string; notes: string } } & Nothing;
}

export const invoke = createInvoke<SpecCommands>();

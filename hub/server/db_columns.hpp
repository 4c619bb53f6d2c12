#pragma once
// The column lists of the store's tables, shared by its reads and writes.

#define EVENT_COLUMNS "id, source_app, session_id, hook_event_type, payload, timestamp, model_name, agent_id, agent_type"
#define TASK_COLUMNS "task_id, status, role, vm_id, spec_id, title, payload, created_at, updated_at"
#define WORKER_COLUMNS "vm_id, role, host, port, status, task_id, model, last_seen"

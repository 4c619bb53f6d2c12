// A hub event with the fields a test gives and quiet defaults for the rest.
import type { HubEvent } from '../../../src/hub/HubEventStore.ts';

export const hubEvent = (fields: Partial<HubEvent> = {}): HubEvent => ({
  source_app: 'claude-code',
  session_id: 'session-0001',
  hook_event_type: 'PreToolUse',
  payload: {},
  timestamp: 1_000,
  ...fields,
});

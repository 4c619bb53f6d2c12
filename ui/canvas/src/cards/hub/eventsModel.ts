// The events card's list and the texts of its rows.
import { timestampOf, type HubEvent } from '../../hub/HubEventStore.ts';
import { isErrorEvent } from './eventTypes.ts';

export const shownLimit = 100;

// Newest first; the search looks at the type, the application, the payload's tool and the
// session, all without regard to case.
export function shownEvents(events: readonly HubEvent[], errorsOnly: boolean, search: string): HubEvent[] {
  const query = search.trim().toLowerCase();
  const matches = (e: HubEvent) => {
    const tool = typeof e.payload.tool === 'string' ? e.payload.tool : '';
    return [e.hook_event_type, e.source_app, tool, e.session_id].some((field) => field.toLowerCase().includes(query));
  };
  const shown: HubEvent[] = [];
  for (let i = events.length - 1; i >= 0 && shown.length < shownLimit; i--) {
    const e = events[i]!;
    if ((!errorsOnly || isErrorEvent(e)) && (query === '' || matches(e))) shown.push(e);
  }
  return shown;
}

const family = /(sonnet|opus|haiku)[-.]?(\d)/i;

export function modelShortName(model: string): string {
  const m = family.exec(model);
  return m ? `${m[1]}-${m[2]}` : model.slice(0, 12);
}

const two = (n: number) => String(n).padStart(2, '0');

export function clockTime(event: HubEvent): string {
  if (event.timestamp === undefined) return '';
  const d = new Date(event.timestamp);
  return `${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}`;
}

export const durationText = (ms: number) => (ms < 1000 ? `${Math.round(ms)}ms` : `${(ms / 1000).toFixed(2)}s`);

const messageLimit = 120;

export function errorMessage(payload: Record<string, unknown>): string {
  const given = [payload.error_message, payload.error].find((v) => typeof v === 'string' && v !== '');
  const text = typeof given === 'string' ? given : 'No details available';
  return text.length > messageLimit ? `${text.slice(0, messageLimit)}…` : text;
}

export const errorType = (payload: Record<string, unknown>) =>
  typeof payload.error_type === 'string' && payload.error_type !== '' ? payload.error_type : 'Unknown Error';

// A row's key: its id, else its session, time and position. The store may hold an event twice for
// a moment (a live copy beside the stored one until the next poll), so a key met again takes its
// position too, and no two rows ever share one.
export function rowKeys(events: readonly HubEvent[]): string[] {
  const seen = new Set<string>();
  return events.map((event, position) => {
    const own = event.id !== undefined ? `id-${event.id}` : `${event.session_id}-${timestampOf(event)}-${position}`;
    const key = seen.has(own) ? `${own}@${position}` : own;
    seen.add(key);
    return key;
  });
}

export function eventsBackFigures(events: readonly HubEvent[]) {
  const errors = events.filter(isErrorEvent).length;
  return [
    { label: 'TOTAL', value: events.length },
    { label: 'ERRORS', value: errors, danger: errors > 0 },
    { label: 'SESSIONS', value: new Set(events.map((e) => e.session_id)).size },
    { label: 'APPS', value: new Set(events.map((e) => e.source_app)).size },
  ];
}

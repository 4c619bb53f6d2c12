// The one list of the hub's recent events that every hub card reads. It is filled by a poll of
// `hub_get_recent` every 5 s and by the relayed live events in between; live events are gathered
// and folded into the list at most once every 100 ms, so a busy hub changes the list at most ten
// times a second whatever its rate. A poll result replaces the list as a whole.
import type { Invoke, Listen } from '../document/backEnd.ts';
import { logFailure } from '../document/log.ts';
import { isStored } from '../document/stored.ts';
import { subscribe } from '../cards/terminal/subscribe.ts';

// The hub's event record as the cards read it; an absent timestamp reads as 0.
export interface HubEvent {
  id?: number;
  source_app: string;
  session_id: string;
  hook_event_type: string;
  payload: Record<string, unknown>;
  timestamp?: number;
  model_name?: string;
  agent_id?: string;
  agent_type?: string;
}

// The events listed now belong to that agent.
export interface BatchRelabel {
  event_ids: number[];
  agent_id: string;
  agent_type: string;
}

export interface HubEvents {
  // Oldest first.
  readonly events: readonly HubEvent[];
  readonly isConnected: boolean;
}

export const fetchLimit = 300;
export const pollPeriodMs = 5000;
export const flushPeriodMs = 100;
// A flush that overflows the cap keeps a little less than it, so the next few live events do not
// each trim the list again.
export const keptAfterCap = fetchLimit - 10;

export const noHubEvents: HubEvents = { events: [], isConnected: false };

const text = (value: unknown) => (typeof value === 'string' ? value : '');
const isCount = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);

// The hub's record with every field the cards read of the type they expect; anything that is not
// an object is no event.
export function readHubEvent(value: unknown): HubEvent | null {
  if (!isStored(value)) return null;
  const event: HubEvent = {
    source_app: text(value.source_app),
    session_id: text(value.session_id),
    hook_event_type: text(value.hook_event_type),
    payload: isStored(value.payload) ? value.payload : {},
  };
  if (isCount(value.id)) event.id = value.id;
  if (isCount(value.timestamp)) event.timestamp = value.timestamp;
  for (const key of ['model_name', 'agent_id', 'agent_type'] as const) {
    if (typeof value[key] === 'string') event[key] = value[key];
  }
  return event;
}

export function readBatchRelabel(value: unknown): BatchRelabel | null {
  if (!isStored(value) || !Array.isArray(value.event_ids)) return null;
  return { event_ids: value.event_ids.filter(isCount), agent_id: text(value.agent_id), agent_type: text(value.agent_type) };
}

export const timestampOf = (event: HubEvent) => event.timestamp ?? 0;

// One flush: the live events go after the list in arrival order, then each relabel in turn names
// its events anywhere in the result (those just appended too), then the cap trims the oldest.
export function flushInto(
  list: readonly HubEvent[],
  pending: readonly HubEvent[],
  relabels: readonly BatchRelabel[],
): HubEvent[] {
  let next = list.concat(pending);
  for (const { event_ids, agent_id, agent_type } of relabels) {
    const ids = new Set(event_ids);
    next = next.map((event) => (event.id !== undefined && ids.has(event.id) ? { ...event, agent_id, agent_type } : event));
  }
  return next.length > fetchLimit ? next.slice(next.length - keptAfterCap) : next;
}

export class HubEventStore {
  private state: HubEvents = noHubEvents;
  private pendingEvents: HubEvent[] = [];
  private pendingRelabels: BatchRelabel[] = [];
  private readonly listeners = new Set<() => void>();
  private stops: (() => void)[] = [];
  private flushTimer: ReturnType<typeof setTimeout> | undefined;
  private running = false;
  // Polls in flight together may be answered in any order: each is numbered, and an answer to a
  // poll older than the one whose answer is shown is dropped.
  private pollsAsked = 0;
  private pollShown = 0;

  constructor(
    private readonly invoke: Invoke,
    private readonly listen: Listen,
  ) {}

  // What readers see; a new object whenever the list or the flag changes.
  readonly snapshot = (): HubEvents => this.state;

  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  start(): void {
    if (this.running) return;
    this.running = true;
    this.stops = [
      subscribe(this.listen, 'pellmoor:event', (payload) => this.onEvent(payload)),
      subscribe(this.listen, 'pellmoor:batch_update', (payload) => this.onBatchUpdate(payload)),
      subscribe(this.listen, 'pellmoor:clear_all', () => this.clear()),
    ];
    // The polls do not wait for one another: a hub that hangs does not hold the next one back.
    const poll = setInterval(() => this.poll(), pollPeriodMs);
    this.stops.push(() => clearInterval(poll));
    this.poll();
  }

  stop(): void {
    this.running = false;
    for (const stop of this.stops) stop();
    this.stops = [];
    clearTimeout(this.flushTimer);
    this.flushTimer = undefined;
    this.pendingEvents = [];
    this.pendingRelabels = [];
  }

  private set(next: HubEvents): void {
    this.state = next;
    for (const listener of this.listeners) listener();
  }

  // Whether the answer to poll `n` is still news; it is then the one shown.
  private newest(n: number): boolean {
    if (!this.running || n < this.pollShown) return false;
    this.pollShown = n;
    return true;
  }

  private poll(): void {
    const n = ++this.pollsAsked;
    this.invoke('hub_get_recent', { limit: fetchLimit }).then(
      (result) => {
        if (!this.newest(n)) return;
        const list = Array.isArray(result) ? result : [];
        this.set({ events: list.map(readHubEvent).filter((e): e is HubEvent => e !== null), isConnected: true });
      },
      (e: unknown) => {
        if (!this.newest(n)) return;
        // Logged once per loss of the link, not at every poll while there is none.
        if (!this.state.isConnected) return;
        logFailure('hub_get_recent', e);
        this.set({ ...this.state, isConnected: false });
      },
    );
  }

  private onEvent(payload: unknown): void {
    const event = readHubEvent(payload);
    if (!event) return;
    this.pendingEvents.push(event);
    this.scheduleFlush();
  }

  private onBatchUpdate(payload: unknown): void {
    const relabel = readBatchRelabel(payload);
    if (!relabel) return;
    this.pendingRelabels.push(relabel);
    this.scheduleFlush();
  }

  private scheduleFlush(): void {
    if (this.flushTimer !== undefined || !this.running) return;
    this.flushTimer = setTimeout(() => this.flush(), flushPeriodMs);
  }

  private flush(): void {
    this.flushTimer = undefined;
    const pending = this.pendingEvents;
    const relabels = this.pendingRelabels;
    if (pending.length === 0 && relabels.length === 0) return;
    this.pendingEvents = [];
    this.pendingRelabels = [];
    this.set({ ...this.state, events: flushInto(this.state.events, pending, relabels) });
  }

  // The list and the live events not yet folded in go at once; waiting relabels stay and find
  // nothing to name.
  private clear(): void {
    this.pendingEvents = [];
    this.set({ ...this.state, events: [] });
  }
}

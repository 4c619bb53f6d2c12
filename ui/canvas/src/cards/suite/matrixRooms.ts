// The chat panel's room list: what one sync answer says of the joined rooms, and how the rooms
// of each poll are merged into the list kept so far.

export interface MatrixRoom {
  id: string;
  name: string;
  unread: number;
  lastMessage: string;
  lastTs: number;
}

// Built in, and loopback: a homeserver on another machine is a setting, never a default.
export const defaultMatrixHost = '127.0.0.1';
export const defaultElementPort = 8080;
export const defaultApiPort = 8008;
export const syncFilter = JSON.stringify({ room: { timeline: { limit: 1 } } });

type Obj = Record<string, unknown>;
const obj = (v: unknown): Obj => (v && typeof v === 'object' && !Array.isArray(v) ? (v as Obj) : {});
const list = (v: unknown): unknown[] => (Array.isArray(v) ? v : []);

// "https://host" or "host", with the port given.
export function matrixBase(host: string, port: number): string {
  const bare = host.trim().replace(/\/+$/, '');
  const withScheme = /^https?:\/\//.test(bare) ? bare : `http://${bare}`;
  return `${withScheme}:${port}`;
}

export function syncUrl(base: string, since: string | null): string {
  const q = new URLSearchParams({ timeout: '0', filter: syncFilter });
  if (since) q.set('since', since);
  return `${base}/_matrix/client/v3/sync?${q.toString()}`;
}

function roomName(id: string, room: Obj): string {
  for (const e of list(obj(room.state).events)) {
    const ev = obj(e);
    const name = obj(ev.content).name;
    if (ev.type === 'm.room.name' && typeof name === 'string') return name;
  }
  return id.split(':')[0]!.replace('!', '');
}

const relevant = (name: string) => {
  const n = name.toLowerCase();
  return n.includes('drovel') || n.includes('goal');
};

// The rooms of one sync answer that the panel shows.
export function roomsOfSync(answer: unknown): MatrixRoom[] {
  const joined = obj(obj(obj(answer).rooms).join);
  const rooms: MatrixRoom[] = [];
  for (const [id, value] of Object.entries(joined)) {
    const room = obj(value);
    const name = roomName(id, room);
    if (!relevant(name)) continue;
    const events = list(obj(room.timeline).events);
    const last = obj(events[events.length - 1]);
    const body = obj(last.content).body;
    const count = obj(room.unread_notifications).notification_count;
    rooms.push({
      id,
      name,
      unread: typeof count === 'number' ? count : 0,
      lastMessage: typeof body === 'string' ? body : '',
      lastTs: typeof last.origin_server_ts === 'number' ? last.origin_server_ts : 0,
    });
  }
  return rooms;
}

// The newer entry of a room replaces the older; newest message first. A poll that keeps no room
// leaves the list as it was.
export function mergeRooms(kept: readonly MatrixRoom[], fresh: readonly MatrixRoom[]): readonly MatrixRoom[] {
  if (fresh.length === 0) return kept;
  const byId = new Map(kept.map((r) => [r.id, r]));
  for (const r of fresh) byId.set(r.id, r);
  return [...byId.values()].sort((a, b) => b.lastTs - a.lastTs);
}

import { describe, expect, it } from 'vitest';
import { matrixBase, mergeRooms, roomsOfSync, syncUrl, type MatrixRoom } from '../../../src/cards/suite/matrixRooms.ts';

const nameEvent = (name: string) => ({ state: { events: [{ type: 'm.room.topic', content: { topic: 't' } }, { type: 'm.room.name', content: { name } }] } });
const message = (body: string, ts: number) => ({ timeline: { events: [{ content: { body: 'older' }, origin_server_ts: 1 }, { content: { body }, origin_server_ts: ts }] } });

const room = (id: string, name: string, lastTs: number, fields: Partial<MatrixRoom> = {}): MatrixRoom => ({
  id,
  name,
  unread: 0,
  lastMessage: '',
  lastTs,
  ...fields,
});

describe('matrix rooms', () => {
  it('keeps the drovel and goal rooms of a sync answer, named by their name event or their id', () => {
    const answer = {
      next_batch: 's2',
      rooms: {
        join: {
          '!a:hs': { ...nameEvent('Drovel Ops'), ...message('deploy done', 50), unread_notifications: { notification_count: 3 } },
          '!b:hs': { ...nameEvent('random') },
          '!goal-7:hs': { timeline: { events: [] } },
          '!c:hs': { ...nameEvent('GOAL: ship') },
        },
      },
    };
    expect(roomsOfSync(answer)).toEqual([
      room('!a:hs', 'Drovel Ops', 50, { unread: 3, lastMessage: 'deploy done' }),
      room('!goal-7:hs', 'goal-7', 0),
      room('!c:hs', 'GOAL: ship', 0),
    ]);
  });

  it.each<[string, MatrixRoom[], MatrixRoom[], string[]]>([
    ['orders by the last message, newest first', [], [room('a', 'drovel', 1), room('b', 'goal', 9)], ['b:9', 'a:1']],
    ['replaces an entry by the newer one of its id', [room('a', 'drovel', 1), room('b', 'goal', 5)], [room('a', 'drovel', 7)], ['a:7', 'b:5']],
    ['keeps rooms the newer poll left out', [room('a', 'drovel', 1)], [room('c', 'goal', 2)], ['c:2', 'a:1']],
    ['changes nothing for a poll without rooms', [room('a', 'drovel', 1)], [], ['a:1']],
  ])('merging %s', (_, kept, fresh, order) => {
    expect(mergeRooms(kept, fresh).map((r) => `${r.id}:${r.lastTs}`)).toEqual(order);
  });

  it('skips a renamed-away room in an incremental answer and keeps its earlier entry', () => {
    const kept = [room('!x:hs', 'drovel chat', 10, { lastMessage: 'hi' })];
    const incremental = roomsOfSync({ rooms: { join: { '!x:hs': message('new', 20) } } });
    expect(mergeRooms(kept, incremental)).toEqual(kept);
  });

  it.each([
    ['10.0.0.5', 8008, 'http://10.0.0.5:8008'],
    ['https://chat.example/', 8448, 'https://chat.example:8448'],
    [' http://127.0.0.1 ', 8080, 'http://127.0.0.1:8080'],
  ])('host %j on port %i is reached at %s', (host, port, base) => expect(matrixBase(host, port)).toBe(base));

  it('asks the sync without waiting, one timeline event per room, never with the token in the address', () => {
    const first = new URL(syncUrl('http://h:8008', null));
    expect([...first.searchParams.keys()]).toEqual(['timeout', 'filter']);
    expect(first.searchParams.get('timeout')).toBe('0');
    expect(JSON.parse(first.searchParams.get('filter')!)).toEqual({ room: { timeline: { limit: 1 } } });
    expect(new URL(syncUrl('http://h:8008', 's 1&')).searchParams.get('since')).toBe('s 1&');
    expect(syncUrl('http://h:8008', 'x')).not.toContain('access_token');
  });
});

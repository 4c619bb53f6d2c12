// The chat panel's room list: a sync poll every 4 s with the token in its Authorization header,
// the rooms of each answer merged into the list; it starts over when the homeserver or the token
// changes.
import { useEffect, useRef, useState } from 'react';
import { mergeRooms, roomsOfSync, syncUrl, type MatrixRoom } from './matrixRooms.ts';
import { useAlive } from '@belmorix/kit';
import { usePoll } from './usePoll.ts';

export const roomPollMs = 4000;
const syncTimeoutMs = 6000;

export function useRoomList(base: string, token: string | null, shown: boolean) {
  const alive = useAlive();
  const [rooms, setRooms] = useState<readonly MatrixRoom[]>([]);
  const [error, setError] = useState<string | null>(null);
  const since = useRef<string | null>(null);
  const key = `${base}\u0000${token ?? ''}`;
  const round = useRef(key);
  useEffect(() => {
    since.current = null;
    round.current = key;
    setRooms([]);
    setError(null);
  }, [key]);

  usePoll(
    () => {
      if (!token) return;
      const mine = key;
      fetch(syncUrl(base, since.current), {
        headers: { Authorization: `Bearer ${token}` },
        signal: AbortSignal.timeout(syncTimeoutMs),
      })
        .then(async (r) => {
          if (!alive.current || round.current !== mine) return;
          if (!r.ok) return setError(`HTTP ${r.status}`);
          const answer: unknown = await r.json();
          if (!alive.current || round.current !== mine) return;
          const next = (answer as { next_batch?: unknown })?.next_batch;
          if (typeof next === 'string') since.current = next;
          setError(null);
          setRooms((kept) => mergeRooms(kept, roomsOfSync(answer)));
        })
        .catch(() => {});
    },
    roomPollMs,
    shown && !!token,
    key,
  );
  return { rooms, error };
}

// A poll of the hub that starts at once and then runs every `period` ms, whether or not the last
// answer came, and listeners on relayed hub events; all of it stops when the card goes. Answers
// that arrive after that are dropped.
import { useEffect, useRef } from 'react';
import type { Listen } from '../../document/backEnd.ts';
import { subscribe } from '../terminal/subscribe.ts';

export function useHubPoll(
  period: number | null,
  poll: (alive: () => boolean) => void,
  listen: Listen,
  handlers: Record<string, (payload: unknown) => void> = {},
  restartKey: unknown = null,
): void {
  const latest = useRef({ poll, handlers });
  latest.current = { poll, handlers };
  const events = Object.keys(handlers).join('\n');
  useEffect(() => {
    let alive = true;
    const isAlive = () => alive;
    const stops = events
      .split('\n')
      .filter(Boolean)
      .map((event) => subscribe(listen, event, (payload) => latest.current.handlers[event]?.(payload)));
    let timer: ReturnType<typeof setInterval> | undefined;
    if (period !== null) {
      latest.current.poll(isAlive);
      timer = setInterval(() => latest.current.poll(isAlive), period);
    }
    return () => {
      alive = false;
      clearInterval(timer);
      for (const stop of stops) stop();
    };
  }, [listen, period, events, restartKey]);
}

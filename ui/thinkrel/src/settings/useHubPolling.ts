// The hub link's lamps and recent events: while a link is configured, a poll at once and every
// 3 s. RX lights when the hub answers its health check, TX when an event newer than any seen
// shows up and is under 5 s old. Answers of a run that has stopped change nothing.
import { useEffect, useRef, useState } from 'react';
import { invoke, type HubEvent } from '../commands.ts';
import { newestFirst } from './format.ts';
import { useFlash } from './useTabLife.ts';

export type LinkLamp = 'on' | 'off' | 'warn';

export const pollMs = 3000;
export const blinkMs = 600;
export const freshEventMs = 5000;
export const eventsLimit = 5;

export function useHubPolling(configured: boolean) {
  const [link, setLink] = useState<LinkLamp>('off');
  const [events, setEvents] = useState<HubEvent[]>([]);
  const [rx, flashRx] = useFlash(blinkMs);
  const [tx, flashTx] = useFlash(blinkMs);
  const lastSeen = useRef(0);

  useEffect(() => {
    if (!configured) {
      setLink('off');
      return;
    }
    let live = true;
    const poll = async () => {
      try {
        const healthy = await invoke('check_pellmoor_health');
        if (!live) return;
        setLink(healthy === true ? 'on' : 'off');
        if (healthy === true) flashRx();
      } catch {
        if (live) setLink('off');
      }
      if (!live) return;
      try {
        const recent = newestFirst(await invoke('get_hub_recent_events', { limit: eventsLimit }));
        if (!live || recent.length === 0) return;
        setEvents(recent.slice(0, eventsLimit));
        const newest = recent[0].timestamp ?? 0;
        if (newest > lastSeen.current) {
          lastSeen.current = newest;
          if (Date.now() - newest < freshEventMs) flashTx();
        }
      } catch {
        // A failed read keeps what is shown.
      }
    };
    void poll();
    const timer = setInterval(() => void poll(), pollMs);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, [configured, flashRx, flashTx]);

  return { link, setLink, events, setEvents, rx, tx };
}

// Calls `poll` at once and then every `periodMs` while the view lives (and `active` holds), never
// waiting for an earlier call: each answer is applied when it arrives. A change of `key` starts
// the round over.
import { useEffect, useRef } from 'react';

export function usePoll(poll: () => void, periodMs: number, active = true, key: unknown = null): void {
  const latest = useRef(poll);
  latest.current = poll;
  useEffect(() => {
    if (!active) return;
    latest.current();
    const timer = setInterval(() => latest.current(), periodMs);
    return () => clearInterval(timer);
  }, [periodMs, active, key]);
}

// Timers of the views: each lives as long as the view that started it.
import { useEffect, useRef } from 'react';

// Runs `load` at once and every `intervalMs` until the view goes; the latest `load` is the one
// called, so a view may pass a fresh closure on every render.
export function usePoll(load: () => void, intervalMs: number) {
  const latest = useRef(load);
  latest.current = load;
  useEffect(() => {
    latest.current();
    const timer = setInterval(() => latest.current(), intervalMs);
    return () => clearInterval(timer);
  }, [intervalMs]);
}

// A callback that runs `ms` after the last time it was armed; arming again replaces the earlier
// run, and leaving the view cancels it.
export function useLater(ms: number) {
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  return (run: () => void) => {
    clearTimeout(timer.current);
    timer.current = setTimeout(run, ms);
  };
}

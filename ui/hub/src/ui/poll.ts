// Timers of the views: each lives as long as the view that started it.
import { useEffect, useRef, useState } from 'react';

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

// The current time, renewed every `intervalMs`, so relative times move on between polls.
export function useNow(intervalMs: number): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), intervalMs);
    return () => clearInterval(timer);
  }, [intervalMs]);
  return now;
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

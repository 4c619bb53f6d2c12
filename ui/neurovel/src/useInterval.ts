import { useEffect, useRef } from 'react';

// Runs `tick` at once (when asked) and then every `ms` while the component lives and `on` holds;
// a change of `restart` starts the rhythm over. The latest `tick` is the one called, so it may read
// the latest state.
export function useInterval(tick: () => void, ms: number, { on = true, now = false, restart = 0 } = {}) {
  const latest = useRef(tick);
  latest.current = tick;
  useEffect(() => {
    if (!on) return;
    if (now) latest.current();
    const timer = setInterval(() => latest.current(), ms);
    return () => clearInterval(timer);
  }, [ms, on, now, restart]);
}

// The time now, taken again every `intervalMs`: for views whose texts depend on the clock as well as
// on their data (ages, "online" windows), so they move on while nothing else changes.
import { useEffect, useState } from 'react';

export function useNow(intervalMs: number): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), intervalMs);
    return () => clearInterval(timer);
  }, [intervalMs]);
  return now;
}

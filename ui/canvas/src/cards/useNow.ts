// The time now, taken again every `periodMs`: for cards whose texts depend on the clock as well as
// on their data (ages, "online" windows), so they move on while nothing else changes.
import { useEffect, useState } from 'react';

export function useNow(periodMs: number): number {
  const [now, setNow] = useState(Date.now);
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), periodMs);
    return () => clearInterval(timer);
  }, [periodMs]);
  return now;
}

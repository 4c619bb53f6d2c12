// A lamp that each call lights for `ms`: every flash schedules its own darkening, so a burst
// keeps the lamp lit from its first event, not from its last.
import { useCallback, useEffect, useRef, useState } from 'react';

export const flashMs = 220;

export function useFlash(ms = flashMs): [boolean, () => void] {
  const [lit, setLit] = useState(false);
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  const flash = useCallback(() => {
    setLit(true);
    setTimeout(() => mounted.current && setLit(false), ms);
  }, [ms]);
  return [lit, flash];
}

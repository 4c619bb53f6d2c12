// What lives only while the tab is shown: timers set through `later` are cleared when it goes,
// and `alive` tells an answer that arrives afterwards to change nothing.
import { useCallback, useEffect, useRef, useState } from 'react';

export function useTabLife() {
  const alive = useRef(true);
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());
  useEffect(() => {
    alive.current = true;
    const pending = timers.current;
    return () => {
      alive.current = false;
      for (const timer of pending) clearTimeout(timer);
      pending.clear();
    };
  }, []);
  const later = useCallback((run: () => void, ms: number) => {
    if (!alive.current) return;
    const timer = setTimeout(() => {
      timers.current.delete(timer);
      run();
    }, ms);
    timers.current.add(timer);
  }, []);
  return { alive, later };
}

// A lamp lit for `ms` from its latest flash.
export function useFlash(ms: number): [boolean, () => void] {
  const [lit, setLit] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  const flash = useCallback(() => {
    clearTimeout(timer.current);
    setLit(true);
    timer.current = setTimeout(() => setLit(false), ms);
  }, [ms]);
  return [lit, flash];
}

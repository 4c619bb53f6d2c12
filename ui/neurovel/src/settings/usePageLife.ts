// Delayed steps of the page run even after it was left (nothing cancels them), but whatever they
// bring back then lands nowhere. A delayed step's failure is its own to report; here it is dropped.
import { useCallback } from 'react';
import { useAlive } from '@belmorix/kit';

export function usePageLife() {
  const alive = useAlive();
  const later = useCallback(
    (run: () => void | Promise<void>, ms: number) => {
      setTimeout(() => {
        if (alive.current) Promise.resolve(run()).catch(() => {});
      }, ms);
    },
    [alive],
  );
  return { alive, later };
}

export type Later = ReturnType<typeof usePageLife>['later'];

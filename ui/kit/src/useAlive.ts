// Whether the component is still shown: a ref that turns false once it goes, so an answer that
// arrives afterwards (another item was selected, the view was left) lands nowhere.
import { useEffect, useRef } from 'react';

export function useAlive(): { current: boolean } {
  const alive = useRef(true);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);
  return alive;
}

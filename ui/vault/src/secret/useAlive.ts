// Whether the component is still shown: an answer that arrives after it went away (another
// secret was selected) must not land anywhere.
import { useEffect, useRef } from 'react';

export function useAlive() {
  const alive = useRef(true);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);
  return alive;
}

// Whether a card is turning between its faces. Its faces stand in 3D only while it turns or shows
// its back: a card at rest on its front is flat, since 3D faces give every card compositing layers
// of its own, which the whole board pays for at every frame.
import { useState, type TransitionEvent } from 'react';

export function useTurning(flipped: boolean) {
  const [turning, setTurning] = useState(false);
  const [shown, setShown] = useState(flipped);
  if (shown !== flipped) {
    setShown(flipped);
    setTurning(true);
  }
  // Only the turn's own end: a turn cut short by the next one goes on turning.
  const onTransitionEnd = (e: TransitionEvent) => {
    if (e.target === e.currentTarget && e.propertyName === 'transform') setTurning(false);
  };
  return { turning, onTransitionEnd };
}

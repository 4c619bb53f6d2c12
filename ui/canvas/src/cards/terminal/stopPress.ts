// A control's press stays with the control: it neither moves the card nor pans the board.
import type { SyntheticEvent } from 'react';

const stop = (e: SyntheticEvent) => e.stopPropagation();

export const stopPress = { onPointerDown: stop, onMouseDown: stop };

// The timer's state, ticking once a second while it runs and never after its view has gone.
import { useEffect, useReducer } from 'react';
import { initialTimer, timerReducer, type TimerAction, type TimerState } from './timerModel.ts';

export function useTimer(): [TimerState, (action: TimerAction) => void] {
  const [state, dispatch] = useReducer(timerReducer, initialTimer);
  useEffect(() => {
    if (!state.running) return;
    const id = setInterval(() => dispatch({ type: 'tick' }), 1000);
    return () => clearInterval(id);
  }, [state.running]);
  return [state, dispatch];
}

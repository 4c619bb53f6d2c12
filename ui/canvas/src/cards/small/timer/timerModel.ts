// The timer card's state and every change of it: presets, the work and break phases, the custom
// lengths and the one-second tick. Nothing here is saved; a new view starts from `initialTimer`.
export type Phase = 'work' | 'break';

export interface TimerState {
  // Index into `timerPresets`.
  preset: number;
  phase: Phase;
  remaining: number;
  running: boolean;
  // Work phases run to their end since the preset was last chosen.
  completed: number;
  customWork: number;
  customBreak: number;
}

export type TimerAction =
  | { type: 'preset'; index: number }
  | { type: 'phase'; phase: Phase }
  | { type: 'custom'; which: Phase; value: string }
  | { type: 'toggle' }
  | { type: 'reset' }
  | { type: 'tick' };

interface Preset {
  name: string;
  // Seconds of work and of break.
  lengths(state: TimerState): Record<Phase, number>;
}

const fixed = (work: number, rest: number) => () => ({ work, break: rest });

export const timerPresets: readonly Preset[] = [
  { name: 'Pomodoro', lengths: fixed(1500, 300) },
  { name: 'Short', lengths: fixed(600, 120) },
  { name: 'Custom', lengths: (s) => ({ work: s.customWork * 60, break: s.customBreak * 60 }) },
];
export const customPreset = 2;

export const initialTimer: TimerState = {
  preset: 0,
  phase: 'work',
  remaining: 1500,
  running: false,
  completed: 0,
  customWork: 25,
  customBreak: 5,
};

export const otherPhase = (phase: Phase): Phase => (phase === 'work' ? 'break' : 'work');

export const phaseLength = (state: TimerState, phase: Phase = state.phase): number =>
  (timerPresets[state.preset] ?? timerPresets[0]!).lengths(state)[phase];

// Whole minutes, at least one; what is not a number counts as one.
export function customMinutes(value: string): number {
  const minutes = Math.trunc(Number(value));
  return minutes >= 1 ? minutes : 1;
}

// Stopped, at the full length of the state's phase.
const restarted = (state: TimerState): TimerState => ({ ...state, running: false, remaining: phaseLength(state) });

export function timerReducer(state: TimerState, action: TimerAction): TimerState {
  switch (action.type) {
    case 'preset': {
      if (!timerPresets[action.index]) return state;
      if (action.index === state.preset) return { ...state, completed: 0 };
      return restarted({ ...state, preset: action.index, completed: 0 });
    }
    case 'phase':
      return action.phase === state.phase ? state : restarted({ ...state, phase: action.phase });
    case 'custom': {
      const key = action.which === 'work' ? 'customWork' : 'customBreak';
      const next = { ...state, [key]: customMinutes(action.value) };
      return state.preset === customPreset ? restarted(next) : next;
    }
    case 'toggle':
      return { ...state, running: !state.running };
    case 'reset':
      return restarted(state);
    case 'tick': {
      if (!state.running) return state;
      if (state.remaining > 1) return { ...state, remaining: state.remaining - 1 };
      const completed = state.completed + (state.phase === 'work' ? 1 : 0);
      return restarted({ ...state, phase: otherPhase(state.phase), completed });
    }
  }
}

const twoDigits = (n: number) => String(n).padStart(2, '0');

// Minutes (as many digits as they need, at least two) and seconds.
export const clockText = (seconds: number): string => `${twoDigits(Math.floor(seconds / 60))}:${twoDigits(seconds % 60)}`;

// The timer card: presets, the work and break phases, a ring that fills as the phase passes, the
// time left, the custom lengths when "Custom" is chosen, and Start/Pause and Reset. No sound, no
// notification: the phase simply turns.
import type { CSSProperties } from 'react';
import { customPreset, clockText, phaseLength, timerPresets, type Phase, type TimerAction, type TimerState } from './timerModel.ts';
import { useTimer } from './useTimer.ts';
import './timer.css';

const phases: readonly Phase[] = ['work', 'break'];
const ringRadius = 36;
const ringLength = 2 * Math.PI * ringRadius;

function Ring({ elapsed }: { elapsed: number }) {
  return (
    <svg className="timer-ring" width={92} height={92} viewBox="0 0 92 92" aria-hidden>
      <circle className="timer-ring-track" cx={46} cy={46} r={ringRadius} strokeWidth={6} fill="none" />
      <circle
        className="timer-ring-fill"
        cx={46}
        cy={46}
        r={ringRadius}
        strokeWidth={6}
        fill="none"
        strokeDasharray={ringLength}
        strokeDashoffset={ringLength * (1 - elapsed)}
        transform="rotate(-90 46 46)"
      />
    </svg>
  );
}

function CustomLengths({ state, dispatch }: { state: TimerState; dispatch(action: TimerAction): void }) {
  const field = (which: Phase, label: string, value: number) => (
    <label className="timer-custom-field">
      {label}
      <input
        aria-label={label}
        type="number"
        min={1}
        max={120}
        value={value}
        onChange={(e) => dispatch({ type: 'custom', which, value: e.target.value })}
      />
      m
    </label>
  );
  return (
    <div className="timer-custom">
      {field('work', 'Work', state.customWork)}
      {field('break', 'Break', state.customBreak)}
    </div>
  );
}

export function TimerBody() {
  const [state, dispatch] = useTimer();
  const length = phaseLength(state);
  const style = { '--timer-phase': state.phase === 'work' ? 'var(--color-work)' : 'var(--color-break)' } as CSSProperties;
  return (
    <div className="timer" style={style}>
      <div className="timer-row">
        {timerPresets.map((preset, index) => (
          <button
            key={preset.name}
            type="button"
            className="timer-chip"
            aria-pressed={index === state.preset}
            onClick={() => dispatch({ type: 'preset', index })}
          >
            {preset.name}
          </button>
        ))}
      </div>
      <div className="timer-row">
        {phases.map((phase) => (
          <button
            key={phase}
            type="button"
            className="timer-chip"
            aria-pressed={phase === state.phase}
            onClick={() => dispatch({ type: 'phase', phase })}
          >
            {phase}
          </button>
        ))}
        {state.completed > 0 && <span className="timer-done">{state.completed} done</span>}
      </div>
      <div className="timer-dial">
        <Ring elapsed={(length - state.remaining) / length} />
        <div className="timer-readout">
          <span className="timer-clock">{clockText(state.remaining)}</span>
          <span className="timer-phase">{state.phase}</span>
        </div>
      </div>
      {state.preset === customPreset && <CustomLengths state={state} dispatch={dispatch} />}
      <div className="timer-row">
        <button type="button" className="timer-action" onClick={() => dispatch({ type: 'toggle' })}>
          {state.running ? 'Pause' : 'Start'}
        </button>
        <button type="button" className="timer-action" onClick={() => dispatch({ type: 'reset' })}>
          Reset
        </button>
      </div>
    </div>
  );
}

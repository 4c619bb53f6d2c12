import { updaterLabel, useUpdater } from './useUpdater.ts';

export function UpdateButton() {
  const { state, run } = useUpdater();
  const busy = state.phase === 'checking' || state.phase === 'downloading';
  return (
    <button type="button" className="tab update" disabled={busy} onClick={() => void run()}>
      {updaterLabel(state)}
    </button>
  );
}

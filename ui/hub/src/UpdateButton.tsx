import { updaterBusy } from '@belmorix/kit';
import { updaterLabel, useUpdater } from './useUpdater.ts';

export function UpdateButton() {
  const { state, run } = useUpdater();
  return (
    <button type="button" className="tab update" disabled={updaterBusy(state)} onClick={() => void run()}>
      {updaterLabel(state)}
    </button>
  );
}

// The front panel's four lights: power, statistics received, hub traffic and the hub link.
import type { StatusState } from './useStatus.ts';

export function lights(s: StatusState): [string, string][] {
  const hub = !s.hubConfigured ? 'led-off' : s.hubConnected === null ? 'led-checking' : s.hubConnected ? 'led-on' : 'led-err';
  return [
    ['PWR', s.running ? 'led-on' : 'led-off'],
    ['RX', s.rx ? 'led-blink-rx' : 'led-dim'],
    ['TX', s.tx ? 'led-blink-tx' : 'led-dim'],
    ['HUB', hub],
  ];
}

export function ModemPanel({ status }: { status: StatusState }) {
  return (
    <div className="modem-panel">
      {lights(status).map(([label, state]) => (
        <div key={label} className="modem-led-group">
          <span className={`modem-led ${state}`} data-led={label} />
          <span className="modem-label">{label}</span>
        </div>
      ))}
    </div>
  );
}

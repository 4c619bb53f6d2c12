// One lamp of the link unit: a round light above its label. The RX lamp blinks in its own colour.
export type LampState = 'on' | 'off' | 'warn' | 'blink';

export function ModemLight({ label, state, rx = false }: { label: string; state: LampState; rx?: boolean }) {
  return (
    <div className="modem-light-cell" data-lamp={label} data-state={state}>
      <span className={`modem-light ${state}${rx ? ' rx' : ''}`} />
      <span className="modem-light-label">{label}</span>
    </div>
  );
}

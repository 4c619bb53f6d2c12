// An on/off setting.
export function Switch({ label, on, onChange }: { label: string; on: boolean; onChange(on: boolean): void }) {
  return (
    <div className="settings-row">
      <span className="settings-label">{label}</span>
      <button
        type="button"
        role="switch"
        className={on ? 'switch on' : 'switch'}
        aria-label={label}
        aria-checked={on}
        onClick={() => onChange(!on)}
      >
        <span className="switch-knob" />
      </button>
    </div>
  );
}

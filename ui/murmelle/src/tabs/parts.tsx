// The pieces every tab is made of: section titles, rows, switches and choices, and the one rule
// by which a tab changes the settings record.
import type { ReactNode } from 'react';
import { invoke, type Settings } from '../commands.ts';
import { toConsole } from '../console.ts';
import { createOrderedWriter, type Writer } from '../orderedWriter.ts';
import { useStore, type Store } from '../store.ts';

export function SectionTitle({ children }: { children: ReactNode }) {
  return <h2 className="section-title">{children}</h2>;
}

export function Row({ label, description, children }: { label: ReactNode; description?: ReactNode; children?: ReactNode }) {
  return (
    <div className="row">
      <div className="row-label">
        <div className="row-name">{label}</div>
        {description !== undefined && <div className="row-description">{description}</div>}
      </div>
      <div className="row-control">{children}</div>
    </div>
  );
}

export function SwitchRow({ label, description, on, onChange }: { label: string; description?: string; on: boolean; onChange: (on: boolean) => void }) {
  return (
    <Row label={label} description={description}>
      <button type="button" role="switch" aria-checked={on} aria-label={label} className={`switch${on ? ' on' : ''}`} onClick={() => onChange(!on)}>
        <span className="switch-knob" />
      </button>
    </Row>
  );
}

export function Choice({ label, value, options, onChange }: { label: string; value: string; options: [string, string][]; onChange: (value: string) => void }) {
  return (
    <select aria-label={label} className="choice" value={value} onChange={(e) => onChange(e.target.value)}>
      {options.map(([v, shown]) => (
        <option key={v} value={v}>
          {shown}
        </option>
      ))}
    </select>
  );
}

// Each window's writes of the record, one at a time.
const writers = new WeakMap<Store, Writer<Settings>>();

function settingsWriter(store: Store): Writer<Settings> {
  let writer = writers.get(store);
  if (!writer) {
    writer = createOrderedWriter((settings: Settings) => invoke('update_settings', { settings }), toConsole);
    writers.set(store, writer);
  }
  return writer;
}

// A change replaces the named keys of the window's record, keeps the result at once and sends it
// whole, after the writes still on their way; a refusal only reaches the console.
export function useChangeSettings() {
  const store = useStore();
  return (change: Partial<Settings>) => {
    const current = store.get().settings;
    if (!current) return;
    const settings = { ...current, ...change };
    store.setSettings(settings);
    settingsWriter(store)(settings);
  };
}

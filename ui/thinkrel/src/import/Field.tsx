import type { ReactNode } from 'react';

// A captioned part of the import forms that is not one text field (a label would name only the
// first button inside it).
export function Field({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="field" role="group" aria-label={label}>
      <span className="field-label">{label}</span>
      {children}
    </div>
  );
}

export function TextField(props: { label: string; value: string; placeholder?: string; onChange: (text: string) => void }) {
  return (
    <label className="field">
      <span className="field-label">{props.label}</span>
      <input
        className="input"
        type="text"
        value={props.value}
        placeholder={props.placeholder}
        onChange={(e) => props.onChange(e.target.value)}
      />
    </label>
  );
}

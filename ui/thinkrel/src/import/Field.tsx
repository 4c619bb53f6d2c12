import type { ReactNode } from 'react';

// A labelled field of the import forms.
export function Field({ label, children }: { label: string; children: ReactNode }) {
  return (
    <label className="field">
      <span className="field-label">{label}</span>
      {children}
    </label>
  );
}

export function TextField(props: { label: string; value: string; placeholder?: string; onChange: (text: string) => void }) {
  return (
    <Field label={props.label}>
      <input
        className="input"
        type="text"
        value={props.value}
        placeholder={props.placeholder}
        onChange={(e) => props.onChange(e.target.value)}
      />
    </Field>
  );
}

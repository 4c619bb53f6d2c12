// The label-and-value rows of the settings panels.
import type { ReactNode } from 'react';
import { Section } from '@belmorix/kit';

export function Row({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="row">
      <span className="row-label">{label}</span>
      <span className="row-value">{children}</span>
    </div>
  );
}

export function Note({ children }: { children: ReactNode }) {
  return <p className="note">{children}</p>;
}

// A field that saves on Enter as its button does.
export function Field({
  label,
  value,
  onChange,
  onEnter,
  ...input
}: {
  label: string;
  value: string;
  onChange: (value: string) => void;
  onEnter?: () => void;
  type?: 'text' | 'number';
  placeholder?: string;
  min?: number;
}) {
  return (
    <label className="row">
      <span className="row-label">{label}</span>
      <input
        className="input"
        aria-label={label}
        value={value}
        onChange={(e) => onChange(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Enter') onEnter?.();
        }}
        {...input}
      />
    </label>
  );
}

// A captioned section whose rows sit on one card.
export function Panel({ caption, children }: { caption: string; children: ReactNode }) {
  return (
    <Section caption={caption}>
      <div className="panel card">{children}</div>
    </Section>
  );
}

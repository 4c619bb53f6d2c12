// A colour as text, in capitals. Focus selects it; Enter or leaving the field applies a valid
// colour ("#" added when missing), anything else gives the old value back, as Escape does.
import { useState, type KeyboardEvent } from 'react';
import { normaliseHex } from '../look/color.ts';

export interface ColorFieldProps {
  label: string;
  value: string;
  onApply(hex: string): void;
}

export function ColorField({ label, value, onApply }: ColorFieldProps) {
  // What is being typed; none while the field shows the value.
  const [draft, setDraft] = useState<string | null>(null);
  const apply = () => {
    if (draft === null) return;
    setDraft(null);
    const hex = normaliseHex(draft);
    if (hex !== null && hex.toLowerCase() !== value.toLowerCase()) onApply(hex.toLowerCase());
  };
  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'Enter') apply();
    if (e.key === 'Escape') setDraft(null);
  };
  return (
    <input
      className="color-text"
      aria-label={label}
      spellCheck={false}
      value={draft ?? value.toUpperCase()}
      onFocus={(e) => e.currentTarget.select()}
      onChange={(e) => setDraft(e.target.value.toUpperCase())}
      onKeyDown={onKeyDown}
      onBlur={apply}
    />
  );
}

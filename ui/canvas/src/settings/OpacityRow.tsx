// An opacity as a slider and a whole-percent field, both kept within the control's range.
import { useState } from 'react';
import { clampTo, fromPercentText, percentText, type Range } from '../look/opacity.ts';

export interface OpacityRowProps {
  label: string;
  value: number;
  range: Range;
  onChange(value: number): void;
}

export function OpacityRow({ label, value, range, onChange }: OpacityRowProps) {
  // The text being typed, kept as typed until the field is left.
  const [draft, setDraft] = useState<string | null>(null);
  const typed = (text: string) => {
    setDraft(text);
    const next = fromPercentText(text, range);
    if (next === null) return;
    if (percentText(next) !== text.trim()) setDraft(percentText(next));
    if (next !== value) onChange(next);
  };
  return (
    <div className="settings-row">
      <span className="settings-label">{label}</span>
      <input
        type="range"
        className="opacity-slider"
        aria-label={label}
        min={range.min}
        max={range.max}
        step={0.01}
        value={value}
        onChange={(e) => onChange(clampTo(Number(e.target.value), range))}
      />
      <span className="opacity-percent">
        <input
          type="number"
          className="opacity-number"
          aria-label={label}
          value={draft ?? percentText(value)}
          onChange={(e) => typed(e.target.value)}
          onBlur={() => setDraft(null)}
        />
        %
      </span>
    </div>
  );
}

// A colour setting: its label, a swatch that opens the picker beneath it, and the colour as text.
import { useRef, useState } from 'react';
import { ColorField } from './ColorField.tsx';
import { ColorPicker } from './ColorPicker.tsx';

export interface ColorRowProps {
  label: string;
  value: string;
  onChange(hex: string): void;
}

export function ColorRow({ label, value, onChange }: ColorRowProps) {
  const swatch = useRef<HTMLButtonElement>(null);
  const [picking, setPicking] = useState(false);
  return (
    <div className="settings-row">
      <span className="settings-label">{label}</span>
      <button
        type="button"
        ref={swatch}
        className="color-swatch"
        aria-label={label}
        aria-expanded={picking}
        style={{ background: value }}
        onClick={() => setPicking(!picking)}
      />
      <ColorField label={label} value={value} onApply={onChange} />
      {picking && swatch.current && (
        <ColorPicker label={label} value={value} anchor={swatch.current} onChange={onChange} onClose={() => setPicking(false)} />
      )}
    </div>
  );
}

// The colour picker under a swatch: a saturation/value square, a hue strip, a preview, the colour
// as text and "OK". Every change is applied at once; a press outside closes it, except while a
// drag in the square or the strip goes on.
import { useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import { createPortal } from 'react-dom';
import { usePointerDrag } from '../board/usePointerDrag.ts';
import { hexToHsv, hsvToHex, type Hsv } from '../look/color.ts';
import { ColorField } from './ColorField.tsx';

export interface ColorPickerProps {
  label: string;
  value: string;
  // The swatch it opened from: it sits beneath it, and a press on it is the swatch's own.
  anchor: HTMLElement;
  onChange(hex: string): void;
  onClose(): void;
}

const width = 220;
const gap = 6;
const edge = 8;

const fraction = (at: number, start: number, size: number) => (size > 0 ? Math.min(1, Math.max(0, (at - start) / size)) : 0);

export function placePicker(anchor: DOMRect, windowWidth: number): { left: number; top: number } {
  return { left: Math.max(edge, Math.min(anchor.right - width, windowWidth - width - edge)), top: anchor.bottom + gap };
}

export function ColorPicker({ label, value, anchor, onChange, onClose }: ColorPickerProps) {
  const [hsv, setHsv] = useState<Hsv>(() => hexToHsv(value) ?? { h: 0, s: 0, v: 0 });
  const panel = useRef<HTMLDivElement>(null);
  const dragging = useRef(false);
  const startDrag = usePointerDrag();
  const [place] = useState(() => placePicker(anchor.getBoundingClientRect(), window.innerWidth));

  useEffect(() => {
    const away = (e: PointerEvent) => {
      if (dragging.current || !(e.target instanceof Node)) return;
      if (panel.current?.contains(e.target) || anchor.contains(e.target)) return;
      onClose();
    };
    document.addEventListener('pointerdown', away, true);
    return () => document.removeEventListener('pointerdown', away, true);
  }, [anchor, onClose]);

  const set = (next: Hsv) => {
    setHsv(next);
    onChange(hsvToHex(next));
  };

  // Follows a press in the square or the strip, reading the values from the pointer each time.
  const track = (read: (box: DOMRect, x: number, y: number) => Hsv) => (e: ReactPointerEvent<HTMLDivElement>) => {
    if (e.button !== 0) return;
    e.preventDefault();
    const box = e.currentTarget.getBoundingClientRect();
    const at = (x: number, y: number) => set(read(box, x, y));
    dragging.current = true;
    at(e.clientX, e.clientY);
    startDrag(e, {
      move: (dx, dy) => at(e.clientX + dx, e.clientY + dy),
      end: () => {
        dragging.current = false;
      },
    });
  };
  const onSquare = track((box, x, y) => ({
    h: hsv.h,
    s: Math.round(fraction(x, box.left, box.width) * 100),
    v: Math.round((1 - fraction(y, box.top, box.height)) * 100),
  }));
  const onStrip = track((box, x) => ({ ...hsv, h: Math.round(fraction(x, box.left, box.width) * 360) }));

  // A typed colour is taken as typed, not as its nearest whole-percent neighbour.
  const pick = (typed: string) => {
    setHsv(hexToHsv(typed) ?? hsv);
    onChange(typed);
  };

  const hex = hsvToHex(hsv);
  return createPortal(
    <div className="color-picker glass" ref={panel} role="dialog" aria-label={`${label} picker`} style={place}>
      <div className="picker-square" style={{ background: hsvToHex({ h: hsv.h, s: 100, v: 100 }) }} onPointerDown={onSquare}>
        <div className="picker-square-white" />
        <div className="picker-square-black" />
        <div className="picker-marker" style={{ left: `${hsv.s}%`, top: `${100 - hsv.v}%` }} />
      </div>
      <div className="picker-hue" onPointerDown={onStrip}>
        <div className="picker-marker" style={{ left: `${(hsv.h / 360) * 100}%`, top: '50%' }} />
      </div>
      <div className="picker-footer">
        <span className="picker-preview" style={{ background: hex }} />
        <ColorField label={`${label} hex`} value={hex} onApply={pick} />
        <button type="button" className="settings-button" onClick={onClose}>
          OK
        </button>
      </div>
    </div>,
    document.body,
  );
}

// The zoom level between the zoom buttons; pressed, it lists the presets with the current one
// marked. A click anywhere else closes the list.
import { useEffect, useRef, useState } from 'react';
import { zoomPercent, zoomPresets } from '../geometry/zoom.ts';

export interface ZoomLevelProps {
  scale: number;
  onZoomTo(level: number): void;
}

const levelTitle = 'Zoom level — click for presets';

export function ZoomLevel({ scale, onZoomTo }: ZoomLevelProps) {
  const [open, setOpen] = useState(false);
  const own = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!open) return;
    const away = (e: MouseEvent) => {
      if (!(e.target instanceof Node && own.current?.contains(e.target))) setOpen(false);
    };
    document.addEventListener('click', away, true);
    return () => document.removeEventListener('click', away, true);
  }, [open]);
  const shown = zoomPercent(scale);
  return (
    <div className="zoom-level" ref={own}>
      <button
        type="button"
        className="control-button zoom-level-button"
        title={levelTitle}
        aria-label={levelTitle}
        aria-expanded={open}
        onClick={() => setOpen(!open)}
      >
        {shown}%
      </button>
      {open && (
        <div className="zoom-presets" role="menu">
          {zoomPresets.map((percent) => (
            <button
              key={percent}
              type="button"
              role="menuitemradio"
              aria-checked={percent === shown}
              className={percent === shown ? 'zoom-preset current' : 'zoom-preset'}
              onClick={() => {
                setOpen(false);
                onZoomTo(percent / 100);
              }}
            >
              {percent}%
            </button>
          ))}
        </div>
      )}
    </div>
  );
}

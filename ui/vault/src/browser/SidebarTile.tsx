import { useState } from 'react';
import { ellipsis } from './Overlay.tsx';

interface SidebarTileProps {
  icon: string;
  label: string;
  count: number;
  color: string;
  selected: boolean;
  onClick: () => void;
}

export function SidebarTile({ icon, label, count, color, selected, onClick }: SidebarTileProps) {
  const [hover, setHover] = useState(false);
  return (
    <button
      type="button"
      className="tile"
      aria-pressed={selected}
      onClick={onClick}
      onMouseEnter={() => setHover(true)}
      onMouseLeave={() => setHover(false)}
      style={{
        height: 72,
        borderRadius: 12,
        border: 'none',
        background: selected ? '#0a84ff' : hover ? 'rgba(255,255,255,0.08)' : color,
        transition: 'background 0.15s',
        display: 'flex',
        flexDirection: 'column',
        alignItems: 'center',
        justifyContent: 'center',
        gap: 2,
        color: '#fff',
        cursor: 'pointer',
        minWidth: 0,
      }}
    >
      <span style={{ fontSize: 22 }}>{icon}</span>
      <span
        className="tile-label"
        style={{
          fontSize: 11,
          fontWeight: 500,
          maxWidth: '90%',
          ...ellipsis,
          color: selected ? '#fff' : 'rgba(255,255,255,0.7)',
        }}
      >
        {label}
      </span>
      <span className="tile-count" style={{ fontSize: 18, fontWeight: 700 }}>
        {count}
      </span>
    </button>
  );
}

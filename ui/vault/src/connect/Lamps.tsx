// The hub's lamps: TX and RX flash as the vault sends to and hears from the hub, CON shows
// whether the hub answered its health check.
import type { CSSProperties } from 'react';

interface LampProps {
  label: string;
  active: boolean;
  color: string;
  pulse: boolean;
}

export function Lamp({ label, active, color, pulse }: LampProps) {
  const dot: CSSProperties = active
    ? { background: color, border: `1px solid ${color}`, boxShadow: `0 0 6px ${color}cc, 0 0 2px ${color}` }
    : { background: 'rgba(255,255,255,0.07)', border: '1px solid rgba(255,255,255,0.12)', boxShadow: 'none' };
  // A flash switches at once; the connection lamp eases between its states.
  const transition = pulse ? 'none' : 'background 80ms ease, box-shadow 80ms ease';
  return (
    <div className="lamp" data-lit={active} style={{ display: 'flex', flexDirection: 'column', alignItems: 'center', gap: 3 }}>
      <span style={{ width: 9, height: 9, borderRadius: '50%', boxSizing: 'border-box', transition, ...dot }} />
      <span
        style={{
          fontSize: 7,
          fontFamily: 'monospace',
          textTransform: 'uppercase',
          letterSpacing: 0.5,
          color: active ? 'rgba(235,235,245,0.5)' : 'rgba(235,235,245,0.2)',
        }}
      >
        {label}
      </span>
    </div>
  );
}

interface HubLampsProps {
  tx: boolean;
  rx: boolean;
  connected: boolean;
  checking: boolean;
}

export function HubLamps({ tx, rx, connected, checking }: HubLampsProps) {
  const state = checking
    ? { text: 'checking…', color: 'rgba(235,235,245,0.25)' }
    : connected
      ? { text: 'online', color: '#30d158' }
      : { text: 'offline', color: '#ff453a' };
  return (
    <div style={{ display: 'flex', alignItems: 'center', gap: 6 }}>
      <div
        style={{
          display: 'flex',
          alignItems: 'center',
          gap: 7,
          padding: '5px 10px',
          background: 'rgba(0,0,0,0.35)',
          border: '1px solid rgba(84,84,88,0.35)',
          borderRadius: 7,
        }}
      >
        <Lamp label="TX" active={tx} color="#30d158" pulse />
        <Lamp label="RX" active={rx} color="#0a84ff" pulse />
        <span style={{ width: 1, height: 16, background: 'rgba(84,84,88,0.4)' }} />
        <Lamp label="CON" active={connected} color="#30d158" pulse={false} />
      </div>
      <span className="hub-state" style={{ fontSize: 10, color: state.color }}>
        {state.text}
      </span>
    </div>
  );
}

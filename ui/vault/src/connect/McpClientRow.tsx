// One MCP client application in the Connect modal, with the action its state allows.
import type { McpClientInfo } from '../commands.ts';

export function StatusPill({ label, color }: { label: string; color: string }) {
  return (
    <span
      className="pill"
      style={{
        display: 'inline-flex',
        alignItems: 'center',
        gap: 4,
        padding: '2px 8px',
        fontSize: 11,
        fontWeight: 600,
        color,
        background: `${color}20`,
        border: `1px solid ${color}40`,
        borderRadius: 20,
      }}
    >
      <span style={{ fontSize: 7 }}>●</span>
      {label}
    </span>
  );
}

// A path in the user's home folder reads from "~".
export function homeRelative(path: string): string {
  return path.replace(/^\/(Users|home)\/[^/]+/, '~');
}

interface McpClientRowProps {
  client: McpClientInfo;
  busy: boolean;
  onConfigure: () => void;
  onRemove: () => void;
}

const busyLook = (busy: boolean) => (busy ? { opacity: 0.6 } : {});

export function McpClientRow({ client, busy, onConfigure, onRemove }: McpClientRowProps) {
  const installed = client.app_installed;
  const subtitle = !installed ? 'Not installed' : client.configured ? homeRelative(client.config_path) : 'Not configured';
  return (
    <div
      className="client-row"
      style={{
        display: 'flex',
        alignItems: 'center',
        gap: 12,
        padding: '10px 14px',
        background: 'rgba(44,44,46,0.6)',
        border: '1px solid rgba(84,84,88,0.3)',
        borderRadius: 10,
        opacity: installed ? 1 : 0.45,
      }}
    >
      <span style={{ fontSize: 22 }}>{client.icon}</span>
      <div style={{ display: 'flex', flexDirection: 'column', flex: 1, minWidth: 0 }}>
        <span style={{ fontSize: 14, fontWeight: 600, color: '#fff' }}>{client.name}</span>
        <span
          className="subtitle"
          style={{
            fontSize: 11,
            color: 'rgba(235,235,245,0.4)',
            maxWidth: 260,
            overflow: 'hidden',
            textOverflow: 'ellipsis',
            whiteSpace: 'nowrap',
          }}
        >
          {subtitle}
        </span>
      </div>
      {client.configured && <StatusPill label="Connected" color="#30d158" />}
      {installed && !client.configured && (
        <button
          type="button"
          disabled={busy}
          onClick={onConfigure}
          style={{ background: '#0a84ff', color: '#fff', border: 'none', borderRadius: 6, ...busyLook(busy) }}
        >
          {busy ? 'Adding…' : 'Add'}
        </button>
      )}
      {installed && client.configured && (
        <button
          type="button"
          disabled={busy}
          onClick={onRemove}
          style={{
            color: '#ff6b6b',
            background: 'rgba(255,59,48,0.15)',
            border: '1px solid rgba(255,59,48,0.3)',
            borderRadius: 6,
            ...busyLook(busy),
          }}
        >
          {busy ? '…' : 'Remove'}
        </button>
      )}
    </div>
  );
}

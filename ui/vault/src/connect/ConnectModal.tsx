// Registers the vault as an MCP server with the AI tools on this machine, and shows the vault's
// link to the events hub with its lamps. Everything is asked afresh at each opening; nothing polls.
import { useCallback, useEffect, useState } from 'react';
import { invoke, listen, type HubHealth, type HubStatus, type McpClientInfo } from '../commands.ts';
import { errorText } from '@belmorix/kit';
import { HubLamps } from './Lamps.tsx';
import { McpClientRow } from './McpClientRow.tsx';
import { useFlash } from './useFlash.ts';

const dim = 'rgba(235,235,245,0.4)';

function HubSection(props: {
  status: HubStatus | null;
  health: HubHealth | null;
  tx: boolean;
  rx: boolean;
  reimporting: boolean;
  onReimport: () => void;
}) {
  const { status, health, tx, rx, reimporting, onReimport } = props;
  const row = (label: string, value: string, size: number, cut = false) => (
    <div style={{ display: 'flex', gap: 8, alignItems: 'baseline' }}>
      <span style={{ width: 40, color: 'rgba(235,235,245,0.3)', fontSize: 11 }}>{label}</span>
      <span
        className="hub-value"
        style={{
          fontFamily: 'monospace',
          fontSize: size,
          ...(cut ? { maxWidth: 300, overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' } : {}),
        }}
      >
        {value}
      </span>
    </div>
  );
  return (
    <section className="hub" style={{ borderTop: '1px solid rgba(84,84,88,0.3)', paddingTop: 14, marginTop: 6 }}>
      <div style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'center' }}>
        <span style={{ fontSize: 14, fontWeight: 600, color: '#fff' }}>Pellmoor</span>
        <HubLamps tx={tx} rx={rx} connected={health?.online ?? false} checking={health === null} />
      </div>
      {health && !health.online && health.error && (
        <div
          className="hub-error"
          style={{ fontFamily: 'monospace', fontSize: 10, color: '#ff453a', wordBreak: 'break-all', whiteSpace: 'pre-wrap' }}
        >
          {health.error}
        </div>
      )}
      {status?.configured ? (
        <div style={{ display: 'flex', flexDirection: 'column', gap: 4, marginTop: 8 }}>
          {row('Token', status.token_preview, 11)}
          {row('API', status.api_url, 11)}
          {row('Cert', status.cert_path, 10, true)}
          <button type="button" disabled={reimporting} onClick={onReimport} style={reimporting ? { opacity: 0.6 } : {}}>
            {reimporting ? 'Re-importing…' : 'Re-import client_config.json'}
          </button>
        </div>
      ) : (
        <p className="hub-missing" style={{ fontSize: 12, color: dim }}>
          Pellmoor not configured. Launch Pellmoor to generate credentials, then restart Lockmere.
        </p>
      )}
    </section>
  );
}

export function ConnectModal({ onClose }: { onClose: () => void }) {
  const [clients, setClients] = useState<McpClientInfo[]>([]);
  const [detecting, setDetecting] = useState(true);
  const [busy, setBusy] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [status, setStatus] = useState<HubStatus | null>(null);
  const [health, setHealth] = useState<HubHealth | null>(null);
  const [reimporting, setReimporting] = useState(false);
  const [tx, flashTx] = useFlash();
  const [rx, flashRx] = useFlash();

  // A failed detection keeps the list it had and says nothing.
  const detect = useCallback(async () => {
    setDetecting(true);
    try {
      setClients(await invoke('detect_mcp_clients'));
    } catch {
      // the previous list stays
    } finally {
      setDetecting(false);
    }
  }, []);

  useEffect(() => {
    void detect();
    invoke('hub_get_status').then(setStatus, () => {});
    invoke('hub_check_health').then(setHealth, () => setHealth({ online: false, error: 'Command failed' }));
    let closed = false;
    const unlisten: (() => void)[] = [];
    for (const [event, flash] of [
      ['hub:tx', flashTx],
      ['hub:rx', flashRx],
    ] as const) {
      listen(event, flash).then(
        (off) => (closed ? off() : unlisten.push(off)),
        () => {},
      );
    }
    return () => {
      closed = true;
      unlisten.forEach((off) => off());
    };
  }, [detect, flashTx, flashRx]);

  const change = async (command: 'configure_mcp_client' | 'remove_mcp_client', clientId: string) => {
    setBusy(clientId);
    setError(null);
    try {
      await invoke(command, { clientId });
      await detect();
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(null);
    }
  };

  const reimport = async () => {
    setReimporting(true);
    try {
      await invoke('hub_reimport_config');
      const [s, h] = await Promise.all([invoke('hub_get_status'), invoke('hub_check_health')]);
      setStatus(s);
      setHealth(h);
    } catch (e) {
      setError(errorText(e));
    } finally {
      setReimporting(false);
    }
  };

  const installed = clients.filter((c) => c.app_installed);
  const absent = clients.filter((c) => !c.app_installed);
  const row = (c: McpClientInfo) => (
    <McpClientRow
      key={c.id}
      client={c}
      busy={busy === c.id}
      onConfigure={() => void change('configure_mcp_client', c.id)}
      onRemove={() => void change('remove_mcp_client', c.id)}
    />
  );

  return (
    <div
      className="overlay"
      onClick={(e) => e.target === e.currentTarget && onClose()}
      style={{ position: 'fixed', inset: 0, background: 'rgba(0,0,0,0.5)', zIndex: 1000, display: 'grid', placeItems: 'center' }}
    >
      <div
        role="dialog"
        aria-label="Connect to Claude"
        style={{
          width: 480,
          padding: 24,
          background: 'rgba(28,28,30,0.98)',
          border: '1px solid rgba(84,84,88,0.5)',
          borderRadius: 16,
          boxShadow: '0 24px 64px rgba(0,0,0,0.6)',
          color: 'rgba(235,235,245,0.8)',
        }}
      >
        <header style={{ display: 'flex', justifyContent: 'space-between', marginBottom: 16 }}>
          <div>
            <h2 style={{ fontSize: 18, fontWeight: 700, color: '#fff', margin: 0 }}>Connect to Claude</h2>
            <p style={{ fontSize: 13, color: 'rgba(235,235,245,0.5)', margin: '4px 0 0' }}>
              Lockmere will appear as an MCP server in your AI tools.
            </p>
          </div>
          <button
            type="button"
            aria-label="Close"
            onClick={onClose}
            style={{ fontSize: 20, color: 'rgba(235,235,245,0.4)', background: 'none', border: 'none' }}
          >
            ✕
          </button>
        </header>
        {detecting ? (
          <p style={{ textAlign: 'center', fontSize: 13, color: dim }}>Detecting clients…</p>
        ) : (
          <div style={{ display: 'flex', flexDirection: 'column', gap: 10 }}>
            {installed.map(row)}
            {absent.length > 0 && (
              <>
                <h3
                  style={{
                    fontSize: 11,
                    fontWeight: 600,
                    textTransform: 'uppercase',
                    color: 'rgba(235,235,245,0.3)',
                    margin: installed.length > 0 ? '8px 0 0' : 0,
                  }}
                >
                  Not installed
                </h3>
                <div className="absent" style={{ display: 'flex', flexDirection: 'column', gap: 8 }}>
                  {absent.map(row)}
                </div>
              </>
            )}
            {error && (
              <div
                role="alert"
                style={{
                  fontSize: 12,
                  color: '#ff6b6b',
                  background: 'rgba(255,59,48,0.15)',
                  border: '1px solid rgba(255,59,48,0.3)',
                  borderRadius: 8,
                  padding: '8px 12px',
                }}
              >
                {error}
              </div>
            )}
            {installed.some((c) => c.configured) && (
              <p
                className="restart-note"
                style={{
                  fontSize: 12,
                  background: 'rgba(10,132,255,0.12)',
                  border: '1px solid rgba(10,132,255,0.25)',
                  borderRadius: 8,
                  padding: '8px 12px',
                  margin: 0,
                }}
              >
                <strong style={{ color: '#0a84ff' }}>Restart your AI tool</strong> to pick up the new MCP server. Lockmere
                must be unlocked for Claude to read secrets.
              </p>
            )}
            <HubSection
              status={status}
              health={health}
              tx={tx}
              rx={rx}
              reimporting={reimporting}
              onReimport={() => void reimport()}
            />
          </div>
        )}
      </div>
    </div>
  );
}

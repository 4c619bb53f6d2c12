// The hub link's button in the top bar and its panel: the link's state from `hub_ping` and
// `hub_host` every 5 s, the import of the hub's client_config.json, and disconnecting.
import { memo, useCallback, useEffect, useRef, useState } from 'react';
import type { Invoke } from '../document/backEnd.ts';
import { hubLinkArgs, readFileText } from './hubLinkImport.ts';
import './hubLink.css';
import { errorText } from '@belmorix/kit';

export const linkPollMs = 5000;

interface LinkState {
  connected: boolean;
  host: string | null;
}

function HubIcon({ connected }: { connected: boolean }) {
  return (
    <svg width={16} height={16} viewBox="0 0 16 16" style={{ opacity: connected ? 1 : 0.4 }} aria-hidden>
      <g stroke="currentColor" strokeWidth={1.2}>
        <line x1={8} y1={8} x2={3} y2={3.5} />
        <line x1={8} y1={8} x2={13} y2={3.5} />
        <line x1={8} y1={8} x2={8} y2={13.5} />
      </g>
      <g fill="currentColor">
        <circle cx={8} cy={8} r={2.2} />
        <circle cx={3} cy={3.5} r={1.6} />
        <circle cx={13} cy={3.5} r={1.6} />
        <circle cx={8} cy={13.5} r={1.6} />
      </g>
    </svg>
  );
}

const StatusDot = ({ connected, size }: { connected: boolean; size: number }) => (
  <span className={connected ? 'hub-link-dot connected' : 'hub-link-dot'} style={{ width: size, height: size }} />
);

async function readLink(invoke: Invoke): Promise<LinkState> {
  const [connected, host] = await Promise.all([
    invoke('hub_ping').then(
      (r) => r === true,
      () => false,
    ),
    invoke('hub_host').then(
      (r) => (typeof r === 'string' ? r : null),
      () => null,
    ),
  ]);
  return { connected, host };
}

export const HubLinkWidget = memo(function HubLinkWidget({ invoke }: { invoke: Invoke }) {
  const [link, setLink] = useState<LinkState>({ connected: false, host: null });
  const [open, setOpen] = useState(false);
  const [importing, setImporting] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const button = useRef<HTMLButtonElement>(null);
  const panel = useRef<HTMLDivElement>(null);
  const file = useRef<HTMLInputElement>(null);
  const alive = useRef(true);

  const refresh = useCallback(async () => {
    const state = await readLink(invoke);
    if (alive.current) setLink(state);
  }, [invoke]);

  useEffect(() => {
    alive.current = true;
    void refresh();
    const timer = setInterval(() => void refresh(), linkPollMs);
    return () => {
      alive.current = false;
      clearInterval(timer);
    };
  }, [refresh]);

  useEffect(() => {
    if (!open) return;
    // Pointer presses, caught before the board's own handlers, which keep mouse events from starting.
    const outside = (e: PointerEvent) => {
      const target = e.target as Node;
      if (!panel.current?.contains(target) && !button.current?.contains(target)) setOpen(false);
    };
    document.addEventListener('pointerdown', outside, true);
    return () => document.removeEventListener('pointerdown', outside, true);
  }, [open]);

  const importFile = async (chosen: File) => {
    setError(null);
    setImporting(true);
    try {
      await invoke('hub_configure', hubLinkArgs(await readFileText(chosen)));
      await refresh();
    } catch (e) {
      setError(errorText(e));
    } finally {
      setImporting(false);
      if (file.current) file.current.value = '';
    }
  };

  const disconnect = async () => {
    await invoke('hub_disconnect').catch(() => undefined);
    setLink({ connected: false, host: null });
    setOpen(false);
  };

  const { connected, host } = link;
  const left = button.current?.getBoundingClientRect().left ?? 0;
  return (
    <div className="hub-link">
      <button
        ref={button}
        type="button"
        className="hub-link-button"
        aria-label="Hub link"
        title={connected ? `Hub: ${host ?? ''}` : 'Hub: disconnected — click to configure'}
        aria-expanded={open}
        onClick={() => setOpen(!open)}
      >
        <HubIcon connected={connected} />
        <StatusDot connected={connected} size={7} />
      </button>
      {open && (
        <div ref={panel} className="hub-link-panel" role="dialog" aria-label="Pellmoor" style={{ left }}>
          <header className="hub-link-panel-header">
            <StatusDot connected={connected} size={8} />
            <span className="hub-link-title">Pellmoor</span>
            <button type="button" className="hub-link-close" aria-label="Close" onClick={() => setOpen(false)}>
              ×
            </button>
          </header>
          <div className="hub-link-status">
            {connected ? (
              <>
                <span className="hub-link-good">Connected</span>
                {host !== null && ` · ${host}`}
              </>
            ) : (
              <span className="hub-link-bad">Disconnected</span>
            )}
          </div>
          <label className={importing ? 'hub-link-import busy' : 'hub-link-import'}>
            {importing ? 'Importing…' : 'Import client_config.json'}
            <input
              ref={file}
              type="file"
              accept=".json"
              disabled={importing}
              hidden
              onChange={(e) => {
                const chosen = e.target.files?.[0];
                if (chosen) void importFile(chosen);
              }}
            />
          </label>
          {connected && (
            <button type="button" className="hub-link-disconnect" onClick={() => void disconnect()}>
              Disconnect
            </button>
          )}
          {error !== null && <div className="hub-link-error">{error}</div>}
        </div>
      )}
    </div>
  );
});

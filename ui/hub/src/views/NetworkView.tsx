// The Network view: the host clients are told to use, how long events are kept and the
// health-check ports of the suite's applications. Loaded once; each save writes at once.
import { useEffect, useState } from 'react';
import { Button, MessageLine, useField, type Message } from '@belmorix/kit';
import { invoke, type Settings } from '../commands.ts';
import { endpoints } from '../ui/endpoints.ts';
import { leadingInt } from '../ui/format.ts';
import { outcome } from '../ui/outcome.ts';
import { useLater } from '../ui/poll.ts';
import { Field, Note, Panel, Row } from '../ui/Rows.tsx';

export const editedApps = ['Neurovel', 'Tessaly', 'Murmelle', 'Lockmere'];
const messageMs = 3_000;

// The ports the form holds, over the stored map: the entries it does not show are kept as they
// are, and an edited one whose field is blank, zero or not a number is left out.
export function mergePorts(stored: Record<string, number>, texts: Record<string, string>): Record<string, number> {
  const ports = Object.fromEntries(Object.entries(stored).filter(([name]) => !editedApps.includes(name)));
  for (const name of editedApps) {
    const port = leadingInt(texts[name] ?? '');
    if (port > 0) ports[name] = port;
  }
  return ports;
}

export function NetworkView() {
  const [ports, setPorts] = useState<Record<string, string>>({});
  const [currentHost, setCurrentHost] = useState<string | null>(null);
  // The fields are shown before their values arrive: what a person types meanwhile is kept.
  const host = useField('');
  const retention = useField('');
  const [message, setMessage] = useState<Message | null>(null);
  const clearLater = useLater(messageMs);

  useEffect(() => {
    invoke('get_settings').then((s) => {
      const loaded = Object.fromEntries(editedApps.map((name) => [name, String(s.agent_ports[name] ?? '')]));
      setPorts((typed) => ({ ...loaded, ...typed }));
      retention.fill(s.retention_days ? String(s.retention_days) : '');
    }, () => {});
    invoke('get_hub_info').then((info) => {
      setCurrentHost(info.advertised_host);
      host.fill(info.advertised_host);
    }, () => {});
  }, [host.fill, retention.fill]);

  // Shows how a save went and clears the line a little later, whatever it shows then.
  const report = async (save: () => Promise<string>) => {
    setMessage(await outcome(save));
    clearLater(() => setMessage(null));
  };

  const saveHost = () => {
    const trimmed = host.value.trim();
    if (trimmed === '') return;
    void report(async () => {
      await invoke('update_advertised_host', { host: trimmed });
      setCurrentHost(trimmed);
      return 'Host updated in client configs.';
    });
  };

  const saveRetention = () => {
    const days = leadingInt(retention.value);
    void report(async () => {
      await invoke('update_retention_days', { days });
      return days > 0 ? `Retention set to ${days} days.` : 'Retention disabled (keep forever).';
    });
  };

  const savePorts = () =>
    void report(async () => {
      const settings: Settings = await invoke('get_settings');
      await invoke('save_settings', { settings: { ...settings, agent_ports: mergePorts(settings.agent_ports, ports) } });
      return 'Saved.';
    });

  return (
    <div className="view" data-testid="view-network">
      <Panel caption="Pellmoor Endpoints">
        {endpoints.map(({ port, long }) => (
          <Row key={port} label={long}>
            <span className="mono accent">:{port}</span>
          </Row>
        ))}
      </Panel>
      <Panel caption="Advertised Host">
        <Row label="Current">
          <span className="mono">{currentHost ?? '…'}</span>
        </Row>
        <Field label="Override" value={host.value} onChange={host.edit} onEnter={saveHost} placeholder="e.g. 192.168.1.20" />
        <Note>Written to client_config.json and audit_client_config.json.</Note>
        <Button variant="primary" onClick={saveHost}>
          Save Host
        </Button>
      </Panel>
      <Panel caption="Data Retention">
        <Field
          label="Retain (days)"
          type="number"
          min={0}
          value={retention.value}
          onChange={retention.edit}
          onEnter={saveRetention}
          placeholder="∞ forever"
        />
        <Note>Events older than this are deleted daily. Leave blank to keep forever.</Note>
        <Button variant="primary" onClick={saveRetention}>
          Save Retention
        </Button>
      </Panel>
      <Panel caption="Agent Health-Check Ports">
        {editedApps.map((name) => (
          <Field
            key={name}
            label={name}
            type="number"
            value={ports[name] ?? ''}
            onChange={(text) => setPorts((p) => ({ ...p, [name]: text }))}
          />
        ))}
        <Button variant="primary" onClick={savePorts}>
          Save Ports
        </Button>
        <MessageLine message={message} />
      </Panel>
    </div>
  );
}

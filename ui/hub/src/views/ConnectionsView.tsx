// The Connections view: which agent tools are installed and report to the hub, with one button
// per tool to switch that on or off. Polled every 10 seconds; messages go 5 seconds after the last.
import { useEffect, useState } from 'react';
import { Button, Section, MessageLine, StatusDot, type DotTone, type Message } from '@belmorix/kit';
import { invoke, type ConnectionInfo, type HubCommands } from '../commands.ts';
import { outcome } from '../ui/outcome.ts';
import { useLater, usePoll } from '../ui/poll.ts';
import { lookup } from '../ui/lookup.ts';

export const pollMs = 10_000;
const messageMs = 5_000;

type Toggle = keyof HubCommands & `${'configure' | 'unconfigure'}_${string}`;

const toggles: Record<string, { enable: Toggle; disable: Toggle }> = {
  'Claude Code': { enable: 'configure_claude_code_conn', disable: 'unconfigure_claude_code_conn' },
  'Gemini CLI': { enable: 'configure_gemini', disable: 'unconfigure_gemini' },
  'Codex CLI': { enable: 'configure_codex', disable: 'unconfigure_codex' },
  Goose: { enable: 'configure_goose', disable: 'unconfigure_goose' },
};

const looks: Record<string, { tone: DotTone; label: string }> = {
  configured: { tone: 'green', label: 'Enabled' },
  not_configured: { tone: 'yellow', label: 'Disabled' },
  not_detected: { tone: 'red', label: 'Not installed' },
  coming_soon: { tone: 'gray', label: 'Coming Soon' },
};

function Action({ info, running, onToggle }: { info: ConnectionInfo; running: boolean; onToggle: () => void }) {
  if (info.status === 'not_detected') return <p className="note">Install to enable</p>;
  if (info.status === 'coming_soon' || !lookup(toggles, info.tool)) return null;
  const configured = info.status === 'configured';
  return (
    <Button className="wide" variant={configured ? 'ghost' : 'primary'} disabled={running} onClick={onToggle}>
      {running ? '…' : configured ? 'Disable' : 'Enable'}
    </Button>
  );
}

export function ConnectionsView() {
  const [connections, setConnections] = useState<ConnectionInfo[]>([]);
  const [running, setRunning] = useState<Set<string>>(new Set());
  const [messages, setMessages] = useState<Record<string, Message>>({});
  const expire = useLater(messageMs);

  const fetchList = () => invoke('get_connection_statuses').then(setConnections, () => {});
  usePoll(fetchList, pollMs);

  useEffect(() => {
    if (Object.keys(messages).length > 0) expire(() => setMessages({}));
  }, [messages]);

  const mark = (tool: string, on: boolean) =>
    setRunning((r) => {
      const next = new Set(r);
      if (on) next.add(tool);
      else next.delete(tool);
      return next;
    });

  const toggle = async ({ tool, status }: ConnectionInfo) => {
    const pair = lookup(toggles, tool);
    if (!pair) return;
    mark(tool, true);
    setMessages(({ [tool]: _, ...rest }) => rest);
    const message = await outcome(() => invoke(status === 'configured' ? pair.disable : pair.enable));
    setMessages((m) => ({ ...m, [tool]: message }));
    if (message.ok) void fetchList();
    mark(tool, false);
  };

  return (
    <div className="view" data-testid="view-connections">
      <Section caption="AI Tool Connections">
        <div className="grid-2">
          {connections.map((info) => {
            const look = lookup(looks, info.status) ?? { tone: 'gray', label: info.status };
            const soon = info.status === 'coming_soon';
            return (
              <div key={info.tool} className={soon ? 'card tool faded' : 'card tool'} data-testid="tool-card">
                <div className="tool-head">
                  <StatusDot tone={look.tone} />
                  <strong className="grow">{info.tool}</strong>
                  {soon && <span className="badge">Soon</span>}
                </div>
                <p className="detail">{info.detail}</p>
                <p className="status-label">{look.label}</p>
                <Action info={info} running={running.has(info.tool)} onToggle={() => void toggle(info)} />
                <MessageLine message={lookup(messages, info.tool) ?? null} />
              </div>
            );
          })}
        </div>
      </Section>
    </div>
  );
}

// Writes the hooks and telemetry settings into Claude Code's settings.
import { useState } from 'react';
import { errorText } from '@belmorix/kit';
import { invoke } from './commands.ts';
import { Hint } from './Message.tsx';

export function ClaudeSection() {
  const [applying, setApplying] = useState(false);
  const [message, setMessage] = useState<string | null>(null);
  const apply = async () => {
    setApplying(true);
    setMessage(null);
    try {
      await invoke('apply_claude_settings');
      setMessage('Applied. Backup saved. Restart Claude Code to pick up changes.');
    } catch (error) {
      setMessage(`Error: ${errorText(error)}`);
    }
    setApplying(false);
  };
  return (
    <>
      <h3 className="section-header">Claude Code Integration</h3>
      <p className="hint">
        Writes hooks and telemetry settings into ~/.claude/settings.json. A timestamped backup is made before any
        changes. Restart Claude Code after applying.
      </p>
      <button className="btn primary flush" disabled={applying} onClick={() => void apply()}>
        {applying ? 'Applying…' : 'Apply to Claude Code'}
      </button>
      <Hint text={message} style={{ marginTop: 8 }} />
    </>
  );
}

// A project's facts, previewed, then written into that project's CLAUDE.md.
import { useState } from 'react';
import { errorText } from '@belmorix/kit';
import { invoke } from './commands.ts';
import { Hint } from './Message.tsx';

type Preview = { text: string; ok: boolean } | null;

export function FactsSection() {
  const [project, setProject] = useState('');
  const [preview, setPreview] = useState<Preview>(null);
  const [loading, setLoading] = useState(false);
  const [directory, setDirectory] = useState('');
  const [message, setMessage] = useState<string | null>(null);

  const load = async () => {
    setLoading(true);
    setPreview(null);
    try {
      setPreview({ text: await invoke('get_project_facts', { project: project.trim() }), ok: true });
    } catch (error) {
      setPreview({ text: `Error: ${errorText(error)}`, ok: false });
    }
    setLoading(false);
  };

  const write = async () => {
    if (directory.trim() === '' || !preview?.ok || preview.text === '') return;
    setMessage(null);
    try {
      await invoke('write_claude_md', { projectPath: directory.trim(), content: preview.text });
      setMessage('Exported successfully.');
    } catch (error) {
      setMessage(`Error: ${errorText(error)}`);
    }
  };

  return (
    <>
      <h3 className="section-header">Project Facts</h3>
      <div className="facts-controls">
        <input className="facts-input" placeholder="Project name" value={project} onChange={(e) => setProject(e.target.value)} />
        <button className="btn primary flush" disabled={loading || project.trim() === ''} onClick={() => void load()}>
          {loading ? 'Loading...' : 'Preview Facts'}
        </button>
      </div>
      {preview && preview.text !== '' && <pre className="facts-preview">{preview.text}</pre>}
      {/* A failed preview is shown but never exported: it would replace a good section with the error. */}
      {preview?.ok && preview.text !== '' && (
        <>
          <div className="facts-controls">
            <input
              className="facts-input"
              placeholder="Project directory path (e.g. /home/you/project)"
              value={directory}
              onChange={(e) => setDirectory(e.target.value)}
            />
            <button className="btn primary flush" disabled={directory.trim() === ''} onClick={() => void write()}>
              Export to CLAUDE.md
            </button>
          </div>
          <Hint text={message} style={{ marginTop: 8 }} />
        </>
      )}
    </>
  );
}

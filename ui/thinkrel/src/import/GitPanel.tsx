// A git repository's matching files, imported by the knowledge server.
import { useState } from 'react';
import { invoke, type ThinkrelCommands } from '../commands.ts';
import { Field, TextField } from './Field.tsx';
import { blankToNull, plural } from './queue.ts';
import { ScopeSelector } from './ScopeSelector.tsx';

interface GitForm {
  url: string;
  branch: string;
  pattern: string;
  tags: string;
  project: string;
  scope: string;
}

type GitAnswer = ThinkrelCommands['import_git']['result'];

export const gitArgs = (f: GitForm) => ({
  url: f.url.trim(),
  branch: f.branch.trim() || 'main',
  globPattern: f.pattern.trim() || '**/*.md',
  tags: f.tags.split(',').map((t) => t.trim()).filter(Boolean),
  project: blankToNull(f.project),
  scope: f.scope,
});

export const gitOutcome = (answer: GitAnswer) =>
  typeof answer?.error === 'string'
    ? { ok: false, message: answer.error }
    : { ok: true, message: `Imported ${answer?.imported} ${plural(answer?.imported ?? 0, 'document')} from ${answer?.url}` };

export function GitPanel() {
  const [form, setForm] = useState<GitForm>({ url: '', branch: 'main', pattern: '**/*.md', tags: '', project: '', scope: 'global' });
  const [cloning, setCloning] = useState(false);
  const [result, setResult] = useState<{ ok: boolean; message: string } | null>(null);
  const set = (change: Partial<GitForm>) => setForm((f) => ({ ...f, ...change }));

  const run = async () => {
    if (form.url.trim() === '') return;
    setCloning(true);
    setResult(null);
    try {
      setResult(gitOutcome(await invoke('import_git', gitArgs(form))));
    } catch (e) {
      setResult({ ok: false, message: String(e) });
    }
    setCloning(false);
  };

  return (
    <section className="import-panel">
      <h2 className="panel-title">Import Git Repository</h2>
      <div className="form-row">
        <TextField label="Repository URL" value={form.url} placeholder="https://git.example.com/owner/repo" onChange={(url) => set({ url })} />
      </div>
      <div className="form-row">
        <TextField label="Branch" value={form.branch} placeholder="main" onChange={(branch) => set({ branch })} />
        <TextField label="File Pattern" value={form.pattern} placeholder="**/*.md" onChange={(pattern) => set({ pattern })} />
      </div>
      <div className="form-row">
        <TextField label="Project" value={form.project} placeholder="e.g. Thinkrel" onChange={(project) => set({ project })} />
        <Field label="Scope">
          <ScopeSelector value={form.scope} onChange={(scope) => set({ scope })} />
        </Field>
      </div>
      <div className="form-row">
        <TextField label="Tags (comma separated)" value={form.tags} placeholder="docs, api, reference" onChange={(tags) => set({ tags })} />
      </div>
      <div className="button-row">
        <button type="button" className="btn primary" disabled={cloning || form.url.trim() === ''} onClick={() => void run()}>
          {cloning ? 'Cloning…' : 'Import Repository'}
        </button>
      </div>
      {result && <div className={`git-result ${result.ok ? 'ok' : 'error'}`}>{result.message}</div>}
    </section>
  );
}

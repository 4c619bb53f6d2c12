// Files picked in the dialog or dropped on the zone, queued and uploaded one after another.
import { useRef, useState } from 'react';
import { invoke } from '../commands.ts';
import { chooseFiles } from '../dialogs.ts';
import { Field, TextField } from './Field.tsx';
import { blankToNull, statusText, uploadLabel, withPaths, type QueueItem, type Status } from './queue.ts';
import { ScopeSelector } from './ScopeSelector.tsx';
import { useFileDrop } from './useFileDrop.ts';

interface Settings {
  project: string;
  scope: string;
  tags: string;
}

export function UploadPanel() {
  const [queue, setQueue] = useState<QueueItem[]>([]);
  const [settings, setSettings] = useState<Settings>({ project: '', scope: 'global', tags: '' });
  const [uploading, setUploading] = useState(false);
  const [dragging, setDragging] = useState(false);
  const zone = useRef<HTMLDivElement>(null);
  // Each upload takes the settings of its own moment, also those changed while earlier ones ran.
  const current = useRef(settings);
  current.current = settings;

  const add = (paths: string[]) => setQueue((q) => withPaths(q, paths));
  useFileDrop(zone, add);

  const browse = () =>
    chooseFiles().then(add, (e: unknown) => console.error('[import] file dialog:', e));

  const mark = (path: string, status: Status, message: string) =>
    setQueue((q) => q.map((item) => (item.path === path ? { ...item, status, message } : item)));

  const upload = async () => {
    const taken = queue.filter((item) => item.status === 'pending');
    if (!taken.length) return;
    setUploading(true);
    for (const { path } of taken) {
      const { project, scope, tags } = current.current;
      try {
        const answer = await invoke('upload_files', {
          paths: [path],
          project: blankToNull(project),
          scope,
          tags: blankToNull(tags),
        });
        const first = answer?.results?.[0];
        const skipped = first?.imported === false;
        mark(path, skipped ? 'skipped' : 'ok', first?.reason || (skipped ? 'skipped' : 'imported'));
      } catch (e) {
        mark(path, 'error', String(e));
      }
    }
    setUploading(false);
  };

  const pending = queue.filter((item) => item.status === 'pending').length;
  const set = (change: Partial<Settings>) => setSettings((s) => ({ ...s, ...change }));
  return (
    <section className="import-panel">
      <h2 className="panel-title">Upload Files</h2>
      <div
        ref={zone}
        className={dragging ? 'drop-zone dragging' : 'drop-zone'}
        onClick={() => void browse()}
        onDragOver={(e) => {
          e.preventDefault();
          setDragging(true);
        }}
        onDragLeave={() => setDragging(false)}
        onDrop={(e) => {
          // A browser's dropped files carry no path, so only the application's own drop event adds.
          e.preventDefault();
          setDragging(false);
        }}
      >
        <div className="drop-icon">📂</div>
        <div>Drop files here or click to browse</div>
        <div className="drop-hint">.md · .csv · .txt · .rst · .json · .yaml</div>
      </div>
      {queue.length > 0 && (
        <div className="file-queue">
          {queue.map((item) => (
            <div key={item.path} className="queue-item">
              <span className="queue-name" title={item.path}>
                {item.name}
              </span>
              <span className={`queue-status ${item.status}`} title={statusText(item)}>
                {statusText(item)}
              </span>
              {item.status === 'pending' && (
                <button
                  type="button"
                  className="queue-remove"
                  aria-label={`Remove ${item.name}`}
                  onClick={() => setQueue((q) => q.filter((other) => other.path !== item.path))}
                >
                  ✕
                </button>
              )}
            </div>
          ))}
        </div>
      )}
      <div className="form-box">
        <div className="form-row">
          <TextField label="Project" value={settings.project} placeholder="e.g. Thinkrel" onChange={(project) => set({ project })} />
          <Field label="Scope">
            <ScopeSelector value={settings.scope} onChange={(scope) => set({ scope })} />
          </Field>
        </div>
        <div className="form-row">
          <TextField
            label="Tags (comma separated)"
            value={settings.tags}
            placeholder="docs, reference, api"
            onChange={(tags) => set({ tags })}
          />
        </div>
      </div>
      <div className="button-row">
        <button type="button" className="btn primary" disabled={uploading || pending === 0} onClick={() => void upload()}>
          {uploadLabel(pending, uploading)}
        </button>
        {queue.some((item) => item.status === 'ok') && (
          <button type="button" className="btn" onClick={() => setQueue((q) => q.filter((i) => i.status === 'pending'))}>
            Clear done
          </button>
        )}
        {queue.length > 0 && (
          <button type="button" className="btn" onClick={() => setQueue([])}>
            Clear all
          </button>
        )}
      </div>
    </section>
  );
}

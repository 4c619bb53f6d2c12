// The browser's detail pane: one memory whole, its fields, links to the memories it replaces or is
// replaced by, and its deletion behind a confirmation.
import type { ReactNode } from 'react';
import type { Memory } from './commands.ts';
import { fullDate } from './kinds.ts';
import { Tags } from './MemoryRow.tsx';

function Field({ label, children, className }: { label: string; children: ReactNode; className?: string }) {
  return (
    <div className="detail-field">
      <span className="detail-label">{label}</span>
      <span className={className}>{children}</span>
    </div>
  );
}

export function DetailPane(props: {
  memory: Memory;
  confirming: boolean;
  deleting: boolean;
  close: () => void;
  open: (id: string) => void;
  ask: (asking: boolean) => void;
  remove: () => void;
}) {
  const { memory, confirming, deleting } = props;
  const link = (id: string) => (
    <button type="button" className="detail-link" onClick={() => props.open(id)}>
      {id.slice(0, 8)}…
    </button>
  );
  return (
    <aside className="detail-pane">
      <div className="detail-header">
        <span className={`badge badge-${memory.type}`}>{memory.type}</span>
        {memory.superseded_by != null && <span className="badge badge-superseded">superseded</span>}
        <button type="button" className="detail-close" onClick={props.close}>
          ✕
        </button>
      </div>
      <p className="detail-content">{memory.content}</p>
      {memory.project && <Field label="Project">{memory.project}</Field>}
      <Field label="Created">{fullDate(memory.created_at)}</Field>
      {memory.source_file && (
        <Field label="File" className="mono">
          {memory.source_file}
        </Field>
      )}
      {memory.session_id && (
        <Field label="Session" className="mono">
          {memory.session_id}
        </Field>
      )}
      {(memory.tags ?? []).length > 0 && (
        <Field label="Tags">
          <Tags tags={memory.tags} />
        </Field>
      )}
      {memory.superseded_by && <Field label="Superseded by">{link(memory.superseded_by)}</Field>}
      {memory.supersedes && <Field label="Supersedes">{link(memory.supersedes)}</Field>}
      <Field label="ID" className="mono detail-id">
        {memory.id}
      </Field>
      <div className="detail-actions">
        {confirming ? (
          <>
            <span className="detail-confirm">Delete this memory?</span>
            <button type="button" className="btn" disabled={deleting} onClick={props.remove}>
              {deleting ? 'Deleting…' : 'Confirm Delete'}
            </button>
            <button type="button" className="btn" disabled={deleting} onClick={() => props.ask(false)}>
              Cancel
            </button>
          </>
        ) : (
          <button type="button" className="btn" onClick={() => props.ask(true)}>
            Delete
          </button>
        )}
      </div>
    </aside>
  );
}

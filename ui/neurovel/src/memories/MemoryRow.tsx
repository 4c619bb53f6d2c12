// A row of the Memories page: collapsed to a preview, or expanded to the whole content with its
// project and tags; its delete button leaves the row as it is.
import type { Memory } from './commands.ts';
import { cut, shortDate } from './kinds.ts';

export function Tags({ tags }: { tags?: string[] | null }) {
  return (tags ?? []).map((tag) => (
    <span key={tag} className="tag">
      {tag}
    </span>
  ));
}

export function MemoryRow(props: {
  memory: Memory;
  expanded: boolean;
  deleting: boolean;
  toggle: () => void;
  remove: () => void;
}) {
  const { memory, expanded, deleting } = props;
  const classes = ['memory-row', memory.superseded_by != null && 'superseded', expanded && 'expanded'];
  return (
    <div className={classes.filter(Boolean).join(' ')} onClick={props.toggle}>
      <div className="memory-header">
        <span className={`badge badge-${memory.type}`}>{memory.type}</span>
        {memory.source_file && <span className="memory-file">{memory.source_file}</span>}
        <span className="memory-date">{shortDate(memory.created_at)}</span>
        <button
          type="button"
          className="memory-delete"
          disabled={deleting}
          onClick={(e) => {
            e.stopPropagation();
            props.remove();
          }}
        >
          {deleting ? '...' : 'X'}
        </button>
      </div>
      <p className="memory-preview">{expanded ? memory.content : cut(memory.content, 120, '...')}</p>
      {expanded && memory.project && (
        <div className="memory-meta">
          Project: {memory.project} <Tags tags={memory.tags} />
        </div>
      )}
    </div>
  );
}

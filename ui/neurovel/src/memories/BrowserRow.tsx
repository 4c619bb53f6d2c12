// A row of the memory browser: its checkbox cell, its header, a preview and where it comes from.
import type { Memory } from './commands.ts';
import { cut, shortDate } from './kinds.ts';
import { Tags } from './MemoryRow.tsx';

const lastTwo = (path: string) => path.split('/').slice(-2).join('/');

export function BrowserRow(props: { memory: Memory; checked: boolean; open: boolean; check: () => void; show: () => void }) {
  const { memory } = props;
  const classes = ['browser-row', props.open && 'open', memory.superseded_by != null && 'superseded'];
  return (
    <div className={classes.filter(Boolean).join(' ')} onClick={props.show}>
      <div
        className="browser-check"
        onClick={(e) => {
          e.stopPropagation();
          props.check();
        }}
      >
        <input type="checkbox" checked={props.checked} readOnly aria-label={`Select ${memory.id}`} />
      </div>
      <div className="browser-body">
        <div className="memory-header">
          <span className={`badge badge-${memory.type}`}>{memory.type}</span>
          {memory.project && <span className="browser-project">{memory.project}</span>}
          <span className="memory-date">{shortDate(memory.created_at)}</span>
        </div>
        <p className="memory-preview">{cut(memory.content, 160, '…')}</p>
        {(memory.source_file || (memory.tags ?? []).length > 0) && (
          <div className="memory-meta">
            {memory.source_file && <span className="browser-path">{lastTwo(memory.source_file)}</span>} <Tags tags={memory.tags} />
          </div>
        )}
      </div>
    </div>
  );
}

import type { DocSummary } from '../commands.ts';
import { RowBadges } from './Badges.tsx';
import { shownDate } from './documents.ts';

interface DocRowProps {
  doc: DocSummary;
  selected: boolean;
  deleting: boolean;
  onOpen: () => void;
  onDelete: () => void;
}

export function DocRow({ doc, selected, deleting, onOpen, onDelete }: DocRowProps) {
  return (
    <div className={selected ? 'doc-row selected' : 'doc-row'} onClick={onOpen}>
      <div className="doc-row-body">
        <div className="doc-title">{doc.title}</div>
        {doc.snippet && <div className="doc-snippet">{doc.snippet}</div>}
        <div className="doc-badges">
          <RowBadges doc={doc} />
          {doc.created_at !== undefined && <span className="doc-date">{shownDate(doc.created_at)}</span>}
        </div>
      </div>
      <button
        type="button"
        className="btn sm danger"
        disabled={deleting}
        onClick={(e) => {
          e.stopPropagation();
          onDelete();
        }}
      >
        {deleting ? '…' : 'Delete'}
      </button>
    </div>
  );
}

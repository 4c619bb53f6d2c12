// The open document: its content as plain text, and the details it has.
import type { FullDocument } from '../commands.ts';
import { ScopeBadge, TypeBadge } from './Badges.tsx';
import { shownDate } from './documents.ts';

export function DocDetail({ doc, onClose }: { doc: FullDocument; onClose: () => void }) {
  const type = doc.doc_type || doc.source_type;
  const rows: [string, string | null | undefined][] = [
    ['Project', doc.project],
    ['Language', doc.language],
    ['Path', doc.source_path],
    ['URL', doc.source_url],
    ['Tags', doc.tags?.length ? doc.tags.join(', ') : null],
  ];
  return (
    <section className="doc-detail">
      <header className="detail-header">
        {type && <TypeBadge type={type} />}
        {doc.scope && <ScopeBadge scope={doc.scope} />}
        <span className="detail-title">{doc.title}</span>
        <button type="button" className="btn sm" aria-label="Close" onClick={onClose}>
          ✕
        </button>
      </header>
      <pre className="detail-content">{doc.content}</pre>
      <footer className="detail-footer">
        {rows
          .filter(([, value]) => value)
          .map(([label, value]) => (
            <div key={label} className="detail-meta">
              <span className="detail-meta-label">{label}</span>
              <span className="detail-meta-value">{value}</span>
            </div>
          ))}
        <div className="detail-meta">
          <span className="detail-meta-label">Added</span>
          <span className="detail-meta-value">{shownDate(doc.created_at)}</span>
        </div>
      </footer>
    </section>
  );
}

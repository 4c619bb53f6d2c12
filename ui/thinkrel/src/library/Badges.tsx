import type { DocSummary } from '../commands.ts';
import { typeBadgeClass } from './documents.ts';

export const TypeBadge = ({ type }: { type: string }) => <span className={typeBadgeClass(type)}>{type}</span>;

export const ScopeBadge = ({ scope }: { scope: string }) => <span className={`scope-badge ${scope}`}>{scope}</span>;

// A row's badges, each only when its field is there, with at most the first three tags.
export function RowBadges({ doc }: { doc: DocSummary }) {
  return (
    <>
      {doc.doc_type && <TypeBadge type={doc.doc_type} />}
      {doc.scope && <ScopeBadge scope={doc.scope} />}
      {doc.project && <span className="project-badge">{doc.project}</span>}
      {doc.language && <span className="language-badge">{doc.language}</span>}
      {(doc.tags ?? []).slice(0, 3).map((tag) => (
        <span key={tag} className="doc-tag">
          {tag}
        </span>
      ))}
    </>
  );
}

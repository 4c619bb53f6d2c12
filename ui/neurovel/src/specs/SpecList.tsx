// The list panel: a spinner while fetching, a hint when empty, else one row per spec.
import type { Spec } from './commands.ts';
import { Badge } from './Badge.tsx';
import { shortDate } from './kinds.ts';

interface Props {
  specs: Spec[];
  loading: boolean;
  projectBlank: boolean;
  openId: string | null;
  onOpen: (spec: Spec) => void;
}

export function SpecList({ specs, loading, projectBlank, openId, onOpen }: Props) {
  if (loading) return <div className="loader spec-spinner" role="progressbar" />;
  if (specs.length === 0)
    return (
      <p className="spec-empty">
        {projectBlank ? 'Enter a project name to view specs.' : 'No specs found for this project.'}
      </p>
    );
  return (
    <ul className="spec-rows">
      {specs.map((spec) => (
        <li
          key={spec.id}
          className={`spec-row${spec.id === openId ? ' selected' : ''}`}
          onClick={() => onOpen(spec)}
        >
          <div className="spec-row-line">
            <span className="spec-row-title">{spec.title}</span>
            <span className="spec-hash">{spec.hash_id}</span>
          </div>
          <div className="spec-row-line">
            <Badge value={spec.status} />
            <Badge value={spec.spec_type} />
            <span className="spec-row-date">{shortDate(spec.updated_at)}</span>
          </div>
        </li>
      ))}
    </ul>
  );
}

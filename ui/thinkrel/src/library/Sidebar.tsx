// Statistics and the filter chips; each chip sets its filter or, when active, turns it off.
import type { Stats } from '../commands.ts';
import { capitalised, chipTypes } from './documents.ts';
import { anyFilterOn, noFilters, toggled, type Filters } from './filters.ts';

interface SidebarProps {
  stats: Stats | null;
  tags: string[];
  projects: string[];
  filters: Filters;
  onFilters: (filters: Filters) => void;
}

interface Chip {
  value: string;
  label: string;
  // The class an active chip takes besides `active`, for its badge's colours.
  look?: string;
}

export function Sidebar({ stats, tags, projects, filters, onFilters }: SidebarProps) {
  const counts = stats?.by_doc_type ?? {};
  const types = chipTypes.filter((type) => (counts[type] ?? 0) !== 0);
  const chips = (key: keyof Filters, label: string, items: Chip[]) => (
    <>
      <div className="sidebar-label">{label}</div>
      <div className="chips">
        {items.map((chip) => {
          const active = filters[key] === chip.value;
          return (
            <button
              key={chip.value}
              type="button"
              className={['tag-chip', active && 'active', active && chip.look].filter(Boolean).join(' ')}
              onClick={() => onFilters(toggled(filters, key, chip.value))}
            >
              {chip.label}
            </button>
          );
        })}
      </div>
    </>
  );
  return (
    <aside className="library-sidebar">
      {stats && (
        <>
          <div className="sidebar-label">Stats</div>
          <div className="stat-row">
            <span>Total</span>
            <span className="stat-value">{stats.total_documents}</span>
          </div>
          {Object.entries(counts).map(([type, count]) => (
            <div key={type} className="stat-row">
              <span>{capitalised(type)}</span>
              <span className="stat-value">{count}</span>
            </div>
          ))}
        </>
      )}
      {chips('scope', 'Scope', [
        { value: 'global', label: 'Global', look: 'scope-global' },
        { value: 'isolated', label: 'Isolated', look: 'scope-isolated' },
      ])}
      {projects.length > 0 &&
        chips('project', 'Project', projects.map((p) => ({ value: p, label: p, look: 'project-chip' })))}
      {types.length > 0 &&
        chips('docType', 'Type', types.map((t) => ({ value: t, label: capitalised(t), look: `type-${t}` })))}
      {tags.length > 0 && chips('tag', 'Tags', tags.map((t) => ({ value: t, label: t })))}
      {anyFilterOn(filters) && (
        <button type="button" className="btn sm clear-filters" onClick={() => onFilters(noFilters)}>
          Clear filters
        </button>
      )}
    </aside>
  );
}

// The middle column: the secrets of the chosen tile, searched by name and grouped by first letter
// under headers that stay in view while their rows scroll.
import { useMemo, useState } from 'react';
import { accessBadge, countLine, groupByLetter, kindSubtitle, matchesSearch } from './listing.ts';
import { ellipsis, input } from './Overlay.tsx';
import type { Project, SecretMetadata } from './records.ts';
import { SecretAvatar } from './SecretAvatar.tsx';

interface SecretListProps {
  secrets: SecretMetadata[];
  selectedId: string | null;
  onSelect: (secret: SecretMetadata) => void;
  onAddSecret: () => void;
  title: string;
  projectMap: Record<string, Project>;
}

const secondary = 'rgba(235,235,245,0.55)';

export function SecretList({ secrets, selectedId, onSelect, onAddSecret, title, projectMap }: SecretListProps) {
  const [search, setSearch] = useState('');
  const [hoverId, setHoverId] = useState<string | null>(null);
  const matches = useMemo(() => matchesSearch(secrets, search), [secrets, search]);
  const groups = useMemo(() => groupByLetter(matches), [matches]);

  return (
    <section
      className="secret-list"
      style={{
        width: 300,
        minWidth: 300,
        display: 'flex',
        flexDirection: 'column',
        background: 'rgba(28,28,30,0.55)',
        borderRight: '1px solid rgba(84,84,88,0.45)',
      }}
    >
      <header style={{ display: 'flex', alignItems: 'center', justifyContent: 'space-between', padding: '40px 12px 8px' }}>
        <h2 className="list-title" style={{ fontSize: 13, fontWeight: 500, color: secondary, margin: 0 }}>
          {title}
        </h2>
        <button
          type="button"
          aria-label="Add Secret"
          onClick={onAddSecret}
          style={{ background: 'none', border: 'none', color: '#0a84ff', fontSize: 20, fontWeight: 300, cursor: 'pointer' }}
        >
          +
        </button>
      </header>
      <div style={{ padding: '0 12px' }}>
        <input style={input} placeholder="Search" value={search} onChange={(e) => setSearch(e.target.value)} />
        <p className="count-line" style={{ fontSize: 12, color: secondary, margin: '8px 0' }}>
          {countLine(matches.length)}
        </p>
      </div>
      <div style={{ height: 1, background: 'rgba(84,84,88,0.45)', margin: '0 12px' }} />
      <div style={{ flex: 1, overflowY: 'auto' }}>
        {matches.length === 0 ? (
          <p className="list-empty" style={{ textAlign: 'center', fontSize: 13, padding: 32, color: secondary, margin: 0 }}>
            {secrets.length === 0 ? 'No secrets yet' : 'No results'}
          </p>
        ) : (
          groups.map((group) => (
            <div key={group.letter} className="group">
              <div
                className="group-letter"
                style={{
                  position: 'sticky',
                  top: 0,
                  zIndex: 1,
                  height: 28,
                  lineHeight: '28px',
                  padding: '0 16px',
                  fontSize: 11,
                  fontWeight: 600,
                  color: secondary,
                  background: 'rgba(28,28,30,0.95)',
                }}
              >
                {group.letter}
              </div>
              {group.secrets.map((s) => {
                const badge = accessBadge(s);
                const selected = s.id === selectedId;
                return (
                  <div
                    key={s.id}
                    className="secret-row"
                    role="button"
                    aria-selected={selected}
                    tabIndex={0}
                    onClick={() => onSelect(s)}
                    onKeyDown={(e) => (e.key === 'Enter' || e.key === ' ') && onSelect(s)}
                    onMouseEnter={() => setHoverId(s.id)}
                    onMouseLeave={() => setHoverId((h) => (h === s.id ? null : h))}
                    style={{
                      height: 52,
                      display: 'flex',
                      alignItems: 'center',
                      gap: 10,
                      padding: '0 12px',
                      margin: '0 4px',
                      borderRadius: 8,
                      cursor: 'pointer',
                      transition: 'background 0.1s',
                      background: selected
                        ? 'rgba(10,132,255,0.3)'
                        : hoverId === s.id
                          ? 'rgba(255,255,255,0.06)'
                          : 'transparent',
                    }}
                  >
                    <SecretAvatar name={s.name} kind={s.kind} size={36} icon={s.icon} projectColor={projectMap[s.id]?.color} />
                    <div style={{ display: 'flex', flexDirection: 'column', minWidth: 0, flex: 1 }}>
                      <div style={{ display: 'flex', alignItems: 'center', gap: 4, minWidth: 0 }}>
                        <span
                          className="row-name"
                          style={{
                            fontSize: 14,
                            fontWeight: 500,
                            color: 'rgba(255,255,255,0.92)',
                            ...ellipsis,
                          }}
                        >
                          {s.name}
                        </span>
                        <span className="badge" title={badge.title} style={{ fontSize: 10, letterSpacing: -2 }}>
                          {badge.emoji}
                        </span>
                      </div>
                      <span
                        className="row-subtitle"
                        style={{ fontSize: 12, color: secondary, ...ellipsis }}
                      >
                        {kindSubtitle(s)}
                      </span>
                    </div>
                  </div>
                );
              })}
            </div>
          ))
        )}
      </div>
    </section>
  );
}

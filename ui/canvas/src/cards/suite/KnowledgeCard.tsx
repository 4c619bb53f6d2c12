// The knowledge card: whether the suite's knowledge server answers, its documents by source,
// search and browse, imports of a path or a repository, and an inbox scan.
import type { CardBodyProps, CardFaces } from '../../document/cardKinds.ts';
import { stopPress } from '../terminal/stopPress.ts';
import { createViewChannel } from '../viewChannel.ts';
import { sourceColors, type KnowledgeEntry } from './knowledgeModel.ts';
import { fixedTitle, StatusDot, SuiteBack } from './SuiteParts.tsx';
import { useKnowledge, type KnowledgeView } from './useKnowledge.ts';

const knowledgeChannel = createViewChannel<KnowledgeView>();

function Entry({ entry, browse }: { entry: KnowledgeEntry; browse: boolean }) {
  const color = sourceColors[entry.sourceType];
  return (
    <li className="kb-entry" data-source={entry.sourceType}>
      {color ? <span style={{ color }}>●</span> : null}
      <span style={color ? undefined : { color: 'var(--text-muted)' }}>
        <span className="kb-title">{entry.title}</span>
        {!browse && entry.snippet && <span className="kb-snippet">{entry.snippet}</span>}
        {browse && entry.tags.slice(0, 2).map((t) => <span key={t} className="suite-small"> #{t}</span>)}
      </span>
    </li>
  );
}

function KnowledgeBody({ card }: CardBodyProps) {
  const v = useKnowledge();
  knowledgeChannel.usePublish(card.id, v);
  if (!v.online)
    return (
      <div className="suite-card knowledge">
        <div className="suite-empty">⬡ Thinkrel not running</div>
      </div>
    );
  const browse = v.tab === 'browse';
  const canImport = v.importText.trim() !== '' && !v.importing;
  return (
    <div className="suite-card knowledge">
      {v.stats && (
        <div className="suite-row kb-stats">
          <span>▤ docs</span>
          <span className="kb-total" style={{ color: 'var(--color-info)' }}>
            {v.stats.total}
          </span>
          <span className="suite-small">{`${v.stats.markdown}md · ${v.stats.csv}csv · ${v.stats.git}git`}</span>
        </div>
      )}
      <div className="kb-tabs">
        {(['search', 'browse'] as const).map((t) => (
          <button key={t} type="button" className={v.tab === t ? 'open' : ''} onClick={() => v.setTab(t)} {...stopPress}>
            {t}
          </button>
        ))}
      </div>
      {!browse && (
        <div className="suite-row">
          <input
            className="kb-search"
            placeholder="search knowledge…"
            value={v.search}
            onChange={(e) => v.setSearch(e.target.value)}
            onKeyDown={(e) => e.key === 'Enter' && v.runSearch()}
            {...stopPress}
          />
          {v.search !== '' && (
            <button type="button" aria-label="Clear search" onClick={v.clearSearch} {...stopPress}>
              ×
            </button>
          )}
          {v.searching && <span className="kb-spin">◌</span>}
        </div>
      )}
      <ul className="kb-list">
        {v.entries.map((e, i) => (
          <Entry key={`${e.id}-${i}`} entry={e} browse={browse} />
        ))}
      </ul>
      {!browse && !v.searching && v.entries.length === 0 && v.search !== '' && <div className="suite-empty">no results</div>}
      {browse && v.entries.length === 0 && <div className="suite-empty">no documents</div>}
      <div className="suite-row kb-import">
        <input
          className="kb-import-input"
          placeholder="path or git url…"
          value={v.importText}
          onChange={(e) => v.setImportText(e.target.value)}
          onKeyDown={(e) => e.key === 'Enter' && v.runImport()}
          {...stopPress}
        />
        <button type="button" disabled={!canImport} onClick={v.runImport} {...stopPress}>
          {v.importing ? '…' : 'import'}
        </button>
        <button type="button" title="Scan inbox" aria-label="Scan inbox" onClick={v.scanInbox} {...stopPress}>
          ⟳
        </button>
      </div>
      {v.importError !== null && <div className="suite-danger kb-import-error">{v.importError}</div>}
    </div>
  );
}

function KnowledgeDot({ card }: CardBodyProps) {
  const online = knowledgeChannel.useValue(card.id)?.online ?? false;
  return <StatusDot color={online ? '--color-info' : '--text-muted'} title={online ? 'Online' : 'Offline'} />;
}

function KnowledgeBack({ card, flip, beginMove }: CardBodyProps) {
  const v = knowledgeChannel.useValue(card.id);
  const s = v?.stats;
  const figure = (n: number | undefined) => (s ? String(n) : '—');
  return (
    <SuiteBack
      label="⬡ thinkrel"
      flip={flip}
      beginMove={beginMove}
      sections={[
        {
          heading: '◈ Knowledge',
          rows: [
            { label: 'STATUS', value: v?.online ? 'ONLINE' : 'OFFLINE' },
            { label: 'DOCS', value: figure(s?.total) },
            { label: 'MARKDOWN', value: figure(s?.markdown) },
            { label: 'CSV', value: figure(s?.csv) },
            { label: 'GIT', value: figure(s?.git) },
            { label: 'INBOX', value: '~/KnowledgeBase/inbox/' },
          ],
        },
      ]}
    />
  );
}

export const knowledgeFaces: CardFaces = { body: KnowledgeBody, back: KnowledgeBack, extra: KnowledgeDot, title: fixedTitle('Thinkrel') };

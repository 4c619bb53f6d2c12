// The dispatch board's front: the four columns of the chosen repository's open issues, and in
// the title bar the repository choice and "↻".
import type { CardBodyProps } from '../../document/cardKinds.ts';
import { createViewChannel } from '../viewChannel.ts';
import { useNow } from '@belmorix/kit';
import { issueAge, type Column, type Issue } from './boardModel.ts';
import { useGiteaBoard, type GiteaBoard } from './useGiteaBoard.ts';
import './gitea.css';

export const boardChannel = createViewChannel<GiteaBoard>();

function IssueCard({ issue, color, now }: { issue: Issue; color: string; now: number }) {
  return (
    <div className="gitea-issue">
      <div className="gitea-issue-head">
        <span className="gitea-issue-number" style={{ background: `${color}18`, color }}>
          #{issue.number}
        </span>
        <span className="gitea-issue-age">{issueAge(issue.created_at, now)}</span>
      </div>
      <div className="gitea-issue-title">{issue.title}</div>
      <div className="gitea-issue-foot">
        {issue.pull_request !== undefined && issue.pull_request !== null && (
          <a href={issue.html_url} target="_blank" rel="noreferrer" onClick={(e) => e.stopPropagation()}>
            PR
          </a>
        )}
        {(issue.assignees ?? []).map((a) => (
          <span key={a.login} className="gitea-chip">
            {a.login}
          </span>
        ))}
      </div>
    </div>
  );
}

function ColumnView({ column, now }: { column: Column; now: number }) {
  return (
    <div className="gitea-column" data-column={column.label}>
      <header style={{ borderBottomColor: `${column.color}55` }}>
        <span className="gitea-dot" style={{ background: column.color, boxShadow: `0 0 4px ${column.color}` }} />
        <span className="gitea-column-title">{column.title}</span>
        <span className="gitea-count">{column.issues.length}</span>
      </header>
      <div className="gitea-issues">
        {column.issues.length === 0 ? (
          <div className="gitea-empty">empty</div>
        ) : (
          column.issues.map((i) => <IssueCard key={i.id} issue={i} color={column.color} now={now} />)
        )}
      </div>
    </div>
  );
}

export function BoardBody({ card, beginMove }: CardBodyProps) {
  const board = useGiteaBoard();
  boardChannel.usePublish(card.id, board);
  const now = useNow(30_000);
  if (!board.configured)
    return (
      <div className="gitea-unconfigured" onPointerDown={beginMove}>
        <span>⚙</span>
        <span>Flip card to configure Gitea</span>
      </div>
    );
  return (
    // A press anywhere but on a control or a link moves the card.
    <div className="gitea-board" onPointerDown={beginMove}>
      {board.error && <div className="gitea-error">{board.error}</div>}
      <div className="gitea-columns">
        {board.columns.map((c) => (
          <ColumnView key={c.label} column={c} now={now} />
        ))}
      </div>
      {board.loading && <div className="gitea-loading">Loading…</div>}
    </div>
  );
}

export const BoardTitle = () => (
  <span className="gitea-title">
    <span className="gitea-chart" aria-hidden>
      ▦
    </span>
    Drovel Board
  </span>
);

export function BoardExtra({ card }: CardBodyProps) {
  const board = boardChannel.useValue(card.id);
  if (!board?.configured) return null;
  return (
    <span className="gitea-extra">
      {board.repos.length > 0 ? (
        <select aria-label="Repository" value={board.repo} onChange={(e) => board.setRepo(e.target.value)}>
          {board.repos.map((r) => (
            <option key={r} value={r}>
              {r}
            </option>
          ))}
        </select>
      ) : (
        <input placeholder="repo name…" value={board.repo} onChange={(e) => board.setRepo(e.target.value)} />
      )}
      <button type="button" title="Refresh" disabled={board.loading} style={{ opacity: board.loading ? 0.4 : 0.6 }} onClick={board.refresh}>
        ↻
      </button>
    </span>
  );
}

// The Memories page: 50 memories at a time under filters, rows that open in place, one deletion at
// a time, and the way to the memory browser's window.
import { useState } from 'react';
import { invoke } from './commands.ts';
import { pageKinds } from './kinds.ts';
import { Choice, Paging } from './Filters.tsx';
import { MemoryRow } from './MemoryRow.tsx';
import { useMemoryList } from './useMemoryList.ts';
import { errorText } from '@belmorix/kit';
import { served } from '../serverReply.ts';

const pageSize = 50;

export function MemoriesView() {
  const [projects, setProjects] = useState<string[]>([]);
  const [expanded, setExpanded] = useState<Set<string>>(new Set());
  const [deleting, setDeleting] = useState<string | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const list = useMemoryList(pageSize, 'Failed to fetch memories:', (rows) =>
    setProjects((known) => {
      const names = new Set(known);
      for (const row of rows) if (row.project) names.add(row.project);
      return names.size === known.length ? known : [...names].sort();
    }),
  );

  const toggle = (id: string) =>
    setExpanded((open) => {
      const now = new Set(open);
      if (!now.delete(id)) now.add(id);
      return now;
    });

  const remove = async (id: string) => {
    if (!window.confirm('Delete this memory? This cannot be undone.')) return;
    setDeleting(id);
    try {
      await served(invoke('delete_memory', { id }));
      setFailure(null);
      list.reload();
    } catch (error) {
      console.error('Failed to delete memory:', error);
      setFailure(`The memory was not deleted: ${errorText(error)}`);
    } finally {
      setDeleting(null);
    }
  };

  return (
    <div className="page memories">
      <div className="memories-heading">
        <h2>Memories</h2>
        <button type="button" className="open-browser" onClick={() => invoke('open_memory_browser').catch(() => {})}>
          Open Browser ↗
        </button>
      </div>
      {(failure ?? list.failure) && (
        <p className="memories-error" role="alert">
          {failure ?? list.failure}
        </p>
      )}
      <div className="memories-filters">
        <Choice label="Project" all="All Projects" value={list.project} values={projects} choose={list.setProject} />
        <Choice label="Type" all="All Types" value={list.kind} values={pageKinds} choose={list.setKind} />
        <label className="filter filter-search">
          <span>Search</span>
          <input type="text" placeholder="Search memories..." value={list.typed} onChange={(e) => list.type(e.target.value)} />
        </label>
        <div className="filter">
          <span>Superseded</span>
          <button
            type="button"
            className={list.superseded ? 'superseded-toggle on' : 'superseded-toggle'}
            onClick={() => list.setSuperseded(!list.superseded)}
          >
            {list.superseded ? 'ON' : 'OFF'}
          </button>
        </div>
      </div>
      {list.loading ? (
        <div className="loader" />
      ) : list.rows.length === 0 ? (
        <div className="memories-empty">
          <p>No memories yet.</p>
          <p className="hint">Claude Code will start capturing automatically once the hook is installed.</p>
        </div>
      ) : (
        <>
          {list.rows.map((memory) => (
            <MemoryRow
              key={memory.id}
              memory={memory}
              expanded={expanded.has(memory.id)}
              deleting={deleting === memory.id}
              toggle={() => toggle(memory.id)}
              remove={() => void remove(memory.id)}
            />
          ))}
          <div className="memories-footer">
            <span>
              Showing {list.offset + 1}–{Math.min(list.offset + pageSize, list.total)} of {list.total}
            </span>
            <Paging offset={list.offset} total={list.total} size={pageSize} labels={['Prev', 'Next']} go={list.setOffset} />
          </div>
        </>
      )}
    </div>
  );
}

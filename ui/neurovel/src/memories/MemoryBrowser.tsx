// The memory browser's window: filters at the side, 100 memories a page with multiple selection
// and bulk deletion, and the detail pane of the memory opened.
import { useEffect, useRef, useState } from 'react';
import { useAlive } from '@belmorix/kit';
import { BrowserRow } from './BrowserRow.tsx';
import { invoke, type Memory } from './commands.ts';
import { DetailPane } from './DetailPane.tsx';
import { Choice, Paging } from './Filters.tsx';
import { browserKinds } from './kinds.ts';
import { useMemoryList } from './useMemoryList.ts';
import { served } from '../serverReply.ts';

const pageSize = 100;

export function MemoryBrowser() {
  const alive = useAlive();
  const [projects, setProjects] = useState<string[]>([]);
  const [shown, setShown] = useState<string | null>(null);
  // In the order the rows were checked: bulk deletion goes in that order.
  const [checked, setChecked] = useState<string[]>([]);
  const [confirmingOne, setConfirmingOne] = useState<string | null>(null);
  const [confirmingBulk, setConfirmingBulk] = useState(false);
  const [deleting, setDeleting] = useState(false);
  const list = useMemoryList(pageSize, 'fetch failed', (rows: Memory[]) => {
    setShown((id) => (rows.some((row) => row.id === id) ? id : null));
    setChecked([]);
  });
  const { rows } = list;

  useEffect(() => {
    invoke('get_projects').then(
      (reply) => alive.current && setProjects(Array.isArray(reply?.projects) ? reply.projects : []),
      () => {},
    );
  }, [alive]);

  const onPage = rows.filter((row) => checked.includes(row.id)).length;
  const all = rows.length > 0 && onPage === rows.length;
  const selectAll = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (selectAll.current) selectAll.current.indeterminate = onPage > 0 && !all;
  });
  const toggleAll = () =>
    setChecked((ids) => (all ? [] : [...ids, ...rows.map((row) => row.id).filter((id) => !ids.includes(id))]));
  const check = (id: string) => setChecked((ids) => (ids.includes(id) ? ids.filter((x) => x !== id) : [...ids, id]));
  // Only a memory of the current page can be shown.
  const show = (id: string) => setShown(rows.some((row) => row.id === id) ? id : null);

  const removeOne = async (id: string) => {
    setDeleting(true);
    try {
      await served(invoke('delete_memory', { id }));
      if (!alive.current) return;
      setShown((open) => (open === id ? null : open));
      setConfirmingOne(null);
      list.reload();
    } catch (error) {
      console.error('delete failed', error);
    } finally {
      if (alive.current) setDeleting(false);
    }
  };

  const removeChecked = async () => {
    setDeleting(true);
    try {
      for (const id of checked) await served(invoke('delete_memory', { id }));
      if (!alive.current) return;
      setShown((open) => (open !== null && checked.includes(open) ? null : open));
      setChecked([]);
      setConfirmingBulk(false);
      list.reload();
    } catch (error) {
      console.error('bulk delete failed', error);
    } finally {
      if (alive.current) setDeleting(false);
    }
  };

  const detail = rows.find((row) => row.id === shown);
  return (
    <div className="memory-browser">
      <aside className="browser-sidebar">
        <h1>Memory Browser</h1>
        <Choice label="Project" all="All Projects" value={list.project} values={projects} choose={list.setProject} />
        <div className="filter">
          <span>Type</span>
          <div className="chips">
            {['all', ...browserKinds].map((kind) => (
              <button
                key={kind}
                type="button"
                className={kind === list.kind ? 'chip active' : 'chip'}
                onClick={() => list.setKind(kind)}
              >
                {kind}
              </button>
            ))}
          </div>
        </div>
        <label className="filter">
          <span>Search</span>
          <span className="search-box">
            <input type="text" placeholder="Search content…" value={list.typed} onChange={(e) => list.type(e.target.value)} />
            {list.typed && (
              <button type="button" className="search-clear" onClick={() => list.type('')}>
                ✕
              </button>
            )}
          </span>
        </label>
        <label className="browser-superseded">
          <input type="checkbox" checked={list.superseded} onChange={(e) => list.setSuperseded(e.target.checked)} />
          Include superseded
        </label>
        <p className="browser-count">{list.loading ? 'Loading…' : `${list.total.toLocaleString()} memories`}</p>
      </aside>
      <section className="browser-main">
        <div className="browser-toolbar">
          <input ref={selectAll} type="checkbox" title="Select all on page" checked={all} onChange={toggleAll} />
          {checked.length > 0 &&
            (confirmingBulk ? (
              <span className="bulk-confirm">
                Delete {checked.length} memories?
                <button type="button" className="btn" disabled={deleting} onClick={() => void removeChecked()}>
                  {deleting ? 'Deleting…' : 'Confirm'}
                </button>
                <button type="button" className="btn" disabled={deleting} onClick={() => setConfirmingBulk(false)}>
                  Cancel
                </button>
              </span>
            ) : (
              <button type="button" className="btn bulk-delete" onClick={() => setConfirmingBulk(true)}>
                Delete {checked.length} selected
              </button>
            ))}
          <Paging offset={list.offset} total={list.total} size={pageSize} labels={['‹ Prev', 'Next ›']} fewest={1} go={list.setOffset} />
        </div>
        <div className="browser-content">
          <div className={detail ? 'browser-list narrow' : 'browser-list'}>
            {list.loading ? (
              <div className="loader" />
            ) : list.failure ? (
              <p className="memories-error" role="alert">
                {list.failure}
              </p>
            ) : rows.length === 0 ? (
              <p className="browser-empty">No memories match your filters.</p>
            ) : (
              rows.map((memory) => (
                <BrowserRow
                  key={memory.id}
                  memory={memory}
                  checked={checked.includes(memory.id)}
                  open={memory.id === shown}
                  check={() => check(memory.id)}
                  show={() => setShown((open) => (open === memory.id ? null : memory.id))}
                />
              ))
            )}
          </div>
          {detail && (
            <DetailPane
              memory={detail}
              confirming={confirmingOne === detail.id}
              deleting={deleting}
              close={() => setShown(null)}
              open={show}
              ask={(asking) => setConfirmingOne(asking ? detail.id : null)}
              remove={() => void removeOne(detail.id)}
            />
          )}
        </div>
      </section>
    </div>
  );
}

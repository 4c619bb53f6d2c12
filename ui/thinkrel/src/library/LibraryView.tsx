// The Library tab: filters in the sidebar, the search bar, the list and the open document.
import { useState } from 'react';
import { invoke, type FullDocument } from '../commands.ts';
import { confirmed } from '../dialogs.ts';
import { DocDetail } from './DocDetail.tsx';
import { DocRow } from './DocRow.tsx';
import { listLimit, searchLimit } from './documents.ts';
import { noFilters, type Filters } from './filters.ts';
import { Sidebar } from './Sidebar.tsx';
import { useLibrary, useSearch } from './useLibrary.ts';

export function LibraryView() {
  const [filters, setFilters] = useState<Filters>(noFilters);
  const [text, setText] = useState('');
  const [open, setOpen] = useState<FullDocument | null>(null);
  const [deleting, setDeleting] = useState<string | null>(null);
  const library = useLibrary(filters);
  const search = useSearch(text, filters.project);

  const list = search.results ? search.results.slice(0, searchLimit) : library.documents.slice(0, listLimit);
  const empty = library.loading
    ? 'Loading…'
    : text !== ''
      ? 'No results found.'
      : 'No documents yet. Use the Import tab to add content.';

  const openDocument = (id: string) =>
    invoke('get_document', { docId: id }).then(setOpen, (e: unknown) =>
      console.error('[library] get_document error:', e),
    );

  const deleteDocument = async (id: string) => {
    try {
      if (!(await confirmed('Delete this document?'))) return;
      setDeleting(id);
      await invoke('delete_document', { docId: id });
      setOpen((shown) => (shown?.id === id ? null : shown));
      await library.load();
    } catch (e) {
      console.error('[library] delete error:', e);
    } finally {
      setDeleting(null);
    }
  };

  return (
    <div className="library-layout">
      <Sidebar
        stats={library.stats}
        tags={library.tags}
        projects={library.projects}
        filters={filters}
        onFilters={setFilters}
      />
      <div className="library-main">
        <div className="search-bar">
          <input
            className="search-input"
            type="text"
            value={text}
            placeholder={filters.project ? `Search in ${filters.project}…` : 'Search knowledge base…'}
            onChange={(e) => setText(e.target.value)}
          />
          {text !== '' && (
            <button
              type="button"
              className="btn sm"
              onClick={() => {
                setText('');
                search.clear();
              }}
            >
              Clear
            </button>
          )}
        </div>
        <div className={open ? 'library-body detail-open' : 'library-body'}>
          <div className="doc-list">
            {list.length === 0 && <div className="list-empty">{empty}</div>}
            {list.map((doc) => (
              <DocRow
                key={doc.id}
                doc={doc}
                selected={open?.id === doc.id}
                deleting={deleting === doc.id}
                onOpen={() => void openDocument(doc.id)}
                onDelete={() => void deleteDocument(doc.id)}
              />
            ))}
          </div>
          {open && <DocDetail doc={open} onClose={() => setOpen(null)} />}
        </div>
      </div>
    </div>
  );
}

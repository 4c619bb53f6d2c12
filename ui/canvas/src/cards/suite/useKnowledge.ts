// The knowledge card's view state: the health check every 8 s, the statistics and listing
// fetched when the card turns online or its tab changes, searches, imports and inbox scans, all
// through the back end's thinkrel_* commands.
import { useCallback, useEffect, useMemo, useState } from 'react';
import { useCanvasServices } from '../../board/canvasContext.tsx';
import { importCall, importErrorText, readEntries, readStats, type KnowledgeEntry, type KnowledgeStats } from './knowledgeModel.ts';
import { useAlive } from '@belmorix/kit';
import { usePoll } from './usePoll.ts';

export type KnowledgeTab = 'search' | 'browse';

export function useKnowledge() {
  const { invoke } = useCanvasServices();
  const alive = useAlive();
  const [online, setOnline] = useState(false);
  const [stats, setStats] = useState<KnowledgeStats | null>(null);
  const [entries, setEntries] = useState<KnowledgeEntry[]>([]);
  const [search, setSearch] = useState('');
  const [searching, setSearching] = useState(false);
  const [importText, setImportText] = useState('');
  const [importing, setImporting] = useState(false);
  const [importError, setImportError] = useState<string | null>(null);
  const [tab, setTab] = useState<KnowledgeTab>('search');

  usePoll(() => {
    invoke('thinkrel_health').then(
      () => alive.current && setOnline(true),
      () => alive.current && setOnline(false),
    );
  }, 8000);

  const fetchStats = useCallback(
    () => invoke('thinkrel_stats').then((a) => alive.current && setStats(readStats(a)), () => {}),
    [invoke, alive],
  );
  const fetchListing = useCallback(
    () =>
      invoke('thinkrel_documents', { limit: 50 }).then(
        (a) => alive.current && setEntries(readEntries(a, 'documents')),
        () => alive.current && setEntries([]),
      ),
    [invoke, alive],
  );

  useEffect(() => {
    if (!online) return;
    void fetchStats();
    if (tab === 'browse') void fetchListing();
  }, [online, tab, fetchStats, fetchListing]);

  const runSearch = useCallback(() => {
    const query = search.trim();
    if (query === '') return;
    setSearching(true);
    setEntries([]);
    invoke('thinkrel_search', { query, limit: 20 })
      .then(
        (a) => alive.current && setEntries(readEntries(a, 'results')),
        () => {},
      )
      .finally(() => alive.current && setSearching(false));
  }, [invoke, alive, search]);

  const runImport = useCallback(() => {
    const call = importCall(importText);
    if (!call || importing) return;
    setImporting(true);
    setImportError(null);
    invoke(call.command, call.args)
      .then(
        () => {
          if (!alive.current) return;
          // Emptied only while it still holds what went: a next path typed meanwhile stays.
          setImportText((shown) => (shown === importText ? '' : shown));
          void fetchStats();
        },
        (e: unknown) => alive.current && setImportError(importErrorText(e)),
      )
      .finally(() => alive.current && setImporting(false));
  }, [invoke, alive, importText, importing, fetchStats]);

  const scanInbox = useCallback(() => {
    invoke('thinkrel_scan_inbox')
      .catch(() => {})
      .then(() => alive.current && void fetchStats());
  }, [invoke, alive, fetchStats]);

  return useMemo(
    () => ({
      online,
      stats,
      entries,
      search,
      setSearch,
      clearSearch: () => {
        setSearch('');
        setEntries([]);
      },
      searching,
      runSearch,
      importText,
      setImportText: (t: string) => {
        setImportText(t);
        setImportError(null);
      },
      importing,
      importError,
      runImport,
      scanInbox,
      tab,
      setTab,
    }),
    [online, stats, entries, search, searching, runSearch, importText, importing, importError, runImport, scanInbox, tab],
  );
}

export type KnowledgeView = ReturnType<typeof useKnowledge>;

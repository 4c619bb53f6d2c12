// The Library tab's data: the documents, statistics, tags and projects under the current filters,
// loaded together whenever a filter changes, and the search that waits for quiet typing. Answers
// are applied as they arrive; one that comes after the tab has gone changes nothing.
import { useCallback, useEffect, useState } from 'react';
import { invoke, type DocSummary, type Stats } from '../commands.ts';
import { listLimit, searchLimit, searchQuietMs } from './documents.ts';
import { orNull, type Filters } from './filters.ts';

export interface Library {
  documents: DocSummary[];
  stats: Stats | null;
  tags: string[];
  projects: string[];
  loading: boolean;
  load: () => Promise<void>;
}

export function useLibrary(filters: Filters): Library {
  const [documents, setDocuments] = useState<DocSummary[]>([]);
  const [stats, setStats] = useState<Stats | null>(null);
  const [tags, setTags] = useState<string[]>([]);
  const [projects, setProjects] = useState<string[]>([]);
  const [loading, setLoading] = useState(false);
  const { tag, project, docType, scope } = filters;
  const load = useCallback(async () => {
    setLoading(true);
    try {
      const [list, statistics, tagList, projectList] = await Promise.all([
        invoke('list_documents', {
          tag: orNull(tag),
          project: orNull(project),
          docType: orNull(docType),
          scope: orNull(scope),
          limit: listLimit,
          offset: 0,
        }),
        invoke('get_stats'),
        invoke('get_tags'),
        invoke('get_projects'),
      ]);
      setDocuments(list?.documents ?? []);
      setStats(statistics);
      setTags(tagList?.tags ?? []);
      setProjects(projectList?.projects ?? []);
    } catch (e) {
      console.error('[library] load error:', e);
    } finally {
      setLoading(false);
    }
  }, [tag, project, docType, scope]);

  useEffect(() => {
    void load();
  }, [load]);

  return { documents, stats, tags, projects, loading, load };
}

// The results of the search text under the project filter, searched once the text has stood
// still for a while; none while the text is blank.
export function useSearch(text: string, project: string) {
  const [results, setResults] = useState<DocSummary[] | null>(null);
  useEffect(() => {
    const timer = setTimeout(() => {
      if (text.trim() === '') {
        setResults(null);
        return;
      }
      invoke('search_knowledge', { query: text, limit: searchLimit, project: orNull(project) }).then(
        (answer) => setResults(answer?.results ?? []),
        (e: unknown) => console.error('[library] search error:', e),
      );
    }, searchQuietMs);
    return () => clearTimeout(timer);
  }, [text, project]);
  return { results, clear: () => setResults(null) };
}

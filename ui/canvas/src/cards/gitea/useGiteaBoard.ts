// The dispatch board's view state: the hub's Gitea organisation and repositories, the chosen
// repository, and its open issues in columns, loaded on every change of the choice, every 30 s,
// on "↻" and on each relayed board update.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useCanvasServices } from '../../board/canvasContext.tsx';
import { useHubPoll } from '../dispatch/useHubPoll.ts';
import { emptyColumns, sortIntoColumns, type Column, type Issue } from './boardModel.ts';
import { errorText } from '@belmorix/kit';

export interface GiteaSettings {
  url?: string;
  org?: string;
}

const issuePeriod = 30_000;
const isSettings = (v: unknown): v is GiteaSettings => v !== null && typeof v === 'object' && !Array.isArray(v);

export function useGiteaBoard() {
  const { invoke, listen } = useCanvasServices();
  const [repos, setRepos] = useState<string[]>([]);
  const [repo, setRepo] = useState('');
  const [org, setOrg] = useState('');
  const [configured, setConfigured] = useState(false);
  const [columns, setColumns] = useState<Column[]>(emptyColumns);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const current = useRef({ org, repo });
  current.current = { org, repo };

  // Settings found here or by the back face: their organisation, and its repositories again.
  const adopt = useCallback(
    (settings: unknown) => {
      if (!isSettings(settings)) return;
      setOrg(String(settings.org ?? ''));
      setConfigured(true);
      invoke('gitea_get_repos').then(
        (list) => {
          const names = Array.isArray(list) ? list.map((r: { name?: unknown }) => String(r?.name ?? '')) : [];
          setRepos(names);
          // A repository chosen or typed before this list came stays chosen while the list has it.
          if (names.length > 0) setRepo((chosen) => (names.includes(chosen) ? chosen : names[0]));
        },
        () => {},
      );
    },
    [invoke],
  );

  useEffect(() => {
    invoke('gitea_get_config').then(adopt, () => {});
  }, [invoke, adopt]);

  const load = useCallback(
    (alive: () => boolean = () => true) => {
      const { org: owner, repo: name } = current.current;
      if (!owner || !name) return;
      setLoading(true);
      setError(null);
      invoke('gitea_get_issues', { owner, repo: name })
        .then(
          (issues) => {
            if (alive()) setColumns(sortIntoColumns(Array.isArray(issues) ? (issues as Issue[]) : []));
          },
          (e: unknown) => {
            if (alive()) setError(errorText(e));
          },
        )
        .finally(() => {
          if (alive()) setLoading(false);
        });
    },
    [invoke],
  );

  useHubPoll(issuePeriod, load, listen, { 'pellmoor:board_update': () => load() }, `${org}\n${repo}`);

  return { repos, repo, setRepo, org, configured, columns, loading, error, refresh: () => load(), adopt };
}

export type GiteaBoard = ReturnType<typeof useGiteaBoard>;

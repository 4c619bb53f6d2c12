// One page of memories under the filters: fetched when a view opens and again whenever the page,
// a filter or the applied search changes; the typed search applies 300 ms after the last keystroke.
import { useEffect, useRef, useState } from 'react';
import { useAlive } from '@belmorix/kit';
import { invoke, type Memory, type MemoryQuery } from './commands.ts';
import { errorText } from '@belmorix/kit';
import { errorOf } from '../serverReply.ts';

export const searchDelayMs = 300;

export interface MemoryList {
  rows: Memory[];
  total: number;
  loading: boolean;
  // Why the last fetch brought no list (the server's error body among them); null after one that did.
  failure: string | null;
  offset: number;
  project: string;
  kind: string;
  typed: string;
  superseded: boolean;
  setOffset: (offset: number) => void;
  setProject: (project: string) => void;
  setKind: (kind: string) => void;
  type: (text: string) => void;
  setSuperseded: (on: boolean) => void;
  reload: () => void;
}

export function useMemoryList(
  pageSize: number,
  failedText: string,
  fetched: (rows: Memory[]) => void = () => {},
): MemoryList {
  const alive = useAlive();
  const [rows, setRows] = useState<Memory[]>([]);
  const [total, setTotal] = useState(0);
  const [loading, setLoading] = useState(true);
  const [failure, setFailure] = useState<string | null>(null);
  const [offset, setOffset] = useState(0);
  const [project, setProject] = useState('all');
  const [kind, setKind] = useState('all');
  const [typed, setTyped] = useState('');
  const [applied, setApplied] = useState('');
  const [superseded, setSuperseded] = useState(false);
  const [reloads, setReloads] = useState(0);
  const latest = useRef(fetched);
  latest.current = fetched;
  // Only the newest fetch's reply is applied: an older one arriving late would show stale rows.
  const newest = useRef(0);

  useEffect(() => {
    const query: MemoryQuery = { limit: pageSize, offset };
    if (project !== 'all') query.project = project;
    if (kind !== 'all') query.memoryType = kind;
    if (applied !== '') query.search = applied;
    if (superseded) query.includeSuperseded = true;
    const id = ++newest.current;
    const current = () => alive.current && id === newest.current;
    setLoading(true);
    const show = (next: Memory[], count: number, why: string | null = null) => {
      setRows(next);
      setTotal(count);
      setFailure(why === null ? null : `The memories could not be listed: ${why}`);
      latest.current(next);
      setLoading(false);
    };
    invoke('get_memories', query).then(
      (reply) => {
        if (!current()) return;
        // A reply without its list is an error body passed through.
        if (!Array.isArray(reply?.items)) {
          console.error(failedText, reply);
          return show([], 0, errorOf(reply) ?? JSON.stringify(reply));
        }
        show(reply.items, reply.total ?? reply.items.length);
      },
      (error) => {
        if (!current()) return;
        console.error(failedText, error);
        show([], 0, errorText(error));
      },
    );
  }, [alive, pageSize, failedText, offset, project, kind, applied, superseded, reloads]);

  const timer = useRef<ReturnType<typeof setTimeout>>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  const type = (text: string) => {
    setTyped(text);
    clearTimeout(timer.current);
    timer.current = setTimeout(() => {
      setApplied(text);
      setOffset(0);
    }, searchDelayMs);
  };

  const fromStart =
    <T>(set: (value: T) => void) =>
    (value: T) => {
      set(value);
      setOffset(0);
    };

  return {
    rows,
    total,
    loading,
    failure,
    offset,
    project,
    kind,
    typed,
    superseded,
    setOffset,
    setProject: fromStart(setProject),
    setKind: fromStart(setKind),
    type,
    setSuperseded: fromStart(setSuperseded),
    reload: () => setReloads((n) => n + 1),
  };
}

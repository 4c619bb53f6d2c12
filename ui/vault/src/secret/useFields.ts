// One secret's field values: fetched on the first action that needs them and kept for as long as
// its detail is shown. Values live only in this component's memory.
import { useCallback, useEffect, useRef, useState } from 'react';
import type { FieldMap } from '../browser/records.ts';
import { copyText } from './clipboard.ts';
import { useAlive } from '@belmorix/kit';

export const copiedMarkMs = 2000;

export function useFields(name: string, getFields: (name: string) => Promise<FieldMap>) {
  const [cache, setCache] = useState<FieldMap | null>(null);
  const [revealed, setRevealed] = useState<ReadonlySet<string>>(new Set());
  const [copied, setCopied] = useState<string | null>(null);
  const cacheRef = useRef<FieldMap | null>(null);
  const nameRef = useRef(name);
  nameRef.current = name;
  const markTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const alive = useAlive();
  useEffect(() => () => clearTimeout(markTimer.current), []);

  const store = useCallback((fields: FieldMap) => {
    cacheRef.current = fields;
    setCache(fields);
  }, []);

  // null when the fetch failed or the detail went away meanwhile.
  const load = useCallback(async (): Promise<FieldMap | null> => {
    if (cacheRef.current) return cacheRef.current;
    let fields: FieldMap;
    try {
      fields = await getFields(nameRef.current);
    } catch {
      return null;
    }
    if (!alive.current) return null;
    store(fields);
    return fields;
  }, [getFields, alive, store]);

  const copy = useCallback(
    async (field: string) => {
      // With the values at hand the write happens within the click itself, which is when a web
      // view lets a page write the clipboard.
      const value = (cacheRef.current ?? (await load()))?.[field];
      if (!value) return;
      try {
        await copyText(value);
      } catch {
        return;
      }
      if (!alive.current) return;
      setCopied(field);
      clearTimeout(markTimer.current);
      markTimer.current = setTimeout(() => setCopied(null), copiedMarkMs);
    },
    [load, alive],
  );

  const toggleReveal = useCallback(
    async (field: string) => {
      if (!(await load())) return;
      setRevealed((was) => {
        const next = new Set(was);
        if (!next.delete(field)) next.add(field);
        return next;
      });
    },
    [load],
  );

  return { cache, revealed, copied, load, copy, toggleReveal, store };
}

import type { Invoke } from '@belmorix/bridge';

// The back end's page storage as the page reaches it: kept in a map, every call recorded, and a
// write refused with the given text while `refuse` is set.
export function pageStorage(initial: Record<string, string> = {}) {
  const kept = new Map(Object.entries(initial));
  const calls: string[] = [];
  const state = { refuse: null as string | null };
  const invoke = (async (command: string, args: Record<string, unknown> = {}) => {
    calls.push(command);
    const key = String(args.key);
    if (command === 'page_storage_get') return kept.get(key) ?? null;
    if (command === 'page_storage_set') {
      if (state.refuse !== null) throw state.refuse;
      kept.set(key, String(args.value));
      return null;
    }
    throw `unknown command ${command}`;
  }) as Invoke;
  return { invoke, kept, calls, state };
}

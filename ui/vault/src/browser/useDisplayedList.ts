// The secrets the list column shows for the selected tile. Unassigned and project tiles ask the
// back end, again after every refresh of the secrets; an answer that arrives after a newer
// question was asked is dropped, so a late answer never fills the list of another tile.
import { useEffect, useMemo, useRef, useState } from 'react';
import type { SecretMetadata } from './records.ts';
import { GLOBAL_PROJECT_ID, type Tile } from './tiles.ts';

export function useDisplayedList(
  tile: Tile,
  secrets: SecretMetadata[],
  listSecretsForProject: (projectId: string) => Promise<SecretMetadata[]>,
): SecretMetadata[] {
  const [fetched, setFetched] = useState<{ tile: Tile; list: SecretMetadata[] } | null>(null);
  const ask = useRef(listSecretsForProject);
  ask.current = listSecretsForProject;
  const local = tile === 'all' || tile === 'ai';

  useEffect(() => {
    if (local) return;
    let stale = false;
    const keep = (list: SecretMetadata[]) => !stale && setFetched({ tile, list });
    ask.current(tile === 'global' ? GLOBAL_PROJECT_ID : tile).then(keep, () => keep([]));
    return () => {
      stale = true;
    };
  }, [tile, secrets, local]);

  return useMemo(() => {
    if (tile === 'all') return secrets;
    if (tile === 'ai') return secrets.filter((s) => s.ai_accessible);
    // Until the tile's first answer comes, it shows nothing rather than another tile's list.
    return fetched?.tile === tile ? fetched.list : [];
  }, [tile, secrets, fetched]);
}

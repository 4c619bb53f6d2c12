// The vault's state as every view reads it, and the operations that change it. The status is
// asked every 30 s for the life of the page (another program may lock the vault through its
// socket); the lists every 5 s while unlocked. Polls and the refreshes after each change overlap,
// so an answer is kept only when no newer request of its kind has answered already, and only
// when the vault has not been locked, unlocked or moved since it was asked: a list fetched before
// a lock must not come back after it, nor a "locked" status asked before an unlock.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { invoke, type FieldMap, type Project, type SecretKind, type SecretMetadata, type UpdateSecretArgs } from '../commands.ts';

export const statusPollMs = 30_000;
export const listPollMs = 5_000;

export type AssignmentMap = Record<string, string>;

// Each secret's project is the one of its first pair; later pairs of the same secret are ignored.
export function assignmentMapOf(pairs: [string, string][]): AssignmentMap {
  const map: AssignmentMap = {};
  for (const [secretId, projectId] of pairs) if (!Object.hasOwn(map, secretId)) map[secretId] = projectId;
  return map;
}

export type SecretChanges = Partial<Pick<SecretMetadata, 'ai_accessible' | 'tags' | 'notes' | 'icon' | 'origin'>>;

// Only the attributes the changes hold: the back end keeps every one left out.
export function updateArgs(id: string, changes: SecretChanges): UpdateSecretArgs {
  const args: UpdateSecretArgs = { id };
  if ('ai_accessible' in changes) args.aiAccessible = changes.ai_accessible;
  if ('tags' in changes) args.tags = changes.tags;
  if ('notes' in changes) args.notes = changes.notes;
  if ('icon' in changes) args.icon = changes.icon;
  if ('origin' in changes) args.origin = changes.origin;
  return args;
}

type Piece = 'status' | 'secrets' | 'projects' | 'assignments';

// Hands out a ticket per request; a ticket is good while the vault is in the state it was asked
// in and no request of the same kind issued later has been applied.
function useTickets() {
  const epoch = useRef(0);
  const issued = useRef<Record<Piece, number>>({ status: 0, secrets: 0, projects: 0, assignments: 0 });
  const applied = useRef<Record<Piece, number>>({ status: 0, secrets: 0, projects: 0, assignments: 0 });
  return useMemo(
    () => ({
      take(piece: Piece) {
        const at = epoch.current;
        const n = ++issued.current[piece];
        return () => {
          if (at !== epoch.current || n < applied.current[piece]) return false;
          applied.current[piece] = n;
          return true;
        };
      },
      moveOn() {
        epoch.current += 1;
      },
    }),
    [],
  );
}

export function useVault() {
  const [isLocked, setIsLocked] = useState(true);
  const [isInitialized, setIsInitialized] = useState(false);
  const [secrets, setSecrets] = useState<SecretMetadata[]>([]);
  const [projects, setProjects] = useState<Project[]>([]);
  const [assignmentMap, setAssignmentMap] = useState<AssignmentMap>({});
  const [loading, setLoading] = useState(true);
  const tickets = useTickets();

  const refreshStatus = useCallback(async () => {
    const current = tickets.take('status');
    try {
      const [locked, initialized] = await Promise.all([invoke('vault_status'), invoke('is_vault_initialized')]);
      if (current()) {
        setIsLocked(locked);
        setIsInitialized(initialized);
      }
    } catch {
      // only the loading state ends
    }
    setLoading(false);
  }, [tickets]);

  // A failed list refresh keeps the list it had.
  const refresh = useCallback(
    async <T>(piece: Piece, fetch: () => Promise<T>, keep: (value: T) => void) => {
      const current = tickets.take(piece);
      try {
        const value = await fetch();
        if (current()) keep(value);
      } catch {
        // the previous list stays
      }
    },
    [tickets],
  );
  const refreshSecrets = useCallback(() => refresh('secrets', () => invoke('list_secrets'), setSecrets), [refresh]);
  const refreshProjects = useCallback(() => refresh('projects', () => invoke('list_projects'), setProjects), [refresh]);
  const refreshAssignments = useCallback(
    () => refresh('assignments', () => invoke('list_all_assignments'), (pairs) => setAssignmentMap(assignmentMapOf(pairs))),
    [refresh],
  );
  const refreshAll = useCallback(async () => {
    await Promise.all([refreshSecrets(), refreshProjects(), refreshAssignments()]);
  }, [refreshSecrets, refreshProjects, refreshAssignments]);

  useEffect(() => {
    void refreshStatus();
    const timer = setInterval(() => void refreshStatus(), statusPollMs);
    return () => {
      clearInterval(timer);
      // Whatever is still on its way belongs to a page that is gone.
      tickets.moveOn();
    };
  }, [refreshStatus, tickets]);

  useEffect(() => {
    if (isLocked) return;
    void refreshAll();
    const timer = setInterval(() => void refreshAll(), listPollMs);
    return () => clearInterval(timer);
  }, [isLocked, refreshAll]);

  const opened = useCallback(async () => {
    tickets.moveOn();
    setIsLocked(false);
    setIsInitialized(true);
    await refreshAll();
  }, [tickets, refreshAll]);

  const operations = useMemo(
    () => ({
      refreshSecrets,
      refreshProjects,
      refreshAssignments,
      refreshAll,
      async unlock(password: string) {
        await invoke('unlock_vault', { password });
        await opened();
      },
      async lock() {
        await invoke('lock_vault');
        tickets.moveOn();
        setIsLocked(true);
        setSecrets([]);
        setProjects([]);
      },
      async addSecret(
        name: string,
        kind: SecretKind,
        fields: FieldMap,
        tags: string[],
        aiAccessible: boolean,
        notes: string,
        expiresAt: number | null,
        projectId?: string | null,
        icon?: string | null,
        origin?: string | null,
      ): Promise<SecretMetadata> {
        const secret = await invoke('add_secret', {
          name,
          kind,
          fields,
          tags,
          aiAccessible,
          notes,
          expiresAt,
          ...(icon ? { icon } : {}),
          origin: origin || 'human',
        });
        if (projectId) await invoke('assign_secret', { secretId: secret.id, projectId });
        await refreshAll();
        return secret;
      },
      getSecretFields: (name: string) => invoke('get_secret_fields', { name }),
      async deleteSecret(id: string) {
        await invoke('delete_secret', { id });
        await refreshAll();
      },
      async updateSecret(id: string, changes: SecretChanges) {
        const secret = await invoke('update_secret', updateArgs(id, changes));
        await refreshAll();
        return secret;
      },
      async renameSecret(id: string, newName: string) {
        const secret = await invoke('rename_secret', { id, newName });
        await refreshAll();
        return secret;
      },
      async updateSecretFields(id: string, fields: FieldMap) {
        await invoke('update_secret_fields', { id, fields });
        await refreshAll();
      },
      generateRecoveryPhrase: () => invoke('generate_recovery_phrase'),
      async saveRecovery(password: string, phrase: string) {
        await invoke('save_recovery', { password, phrase });
      },
      async restoreFromPhrase(phrase: string) {
        await invoke('restore_from_phrase', { phrase });
        await opened();
      },
      checkVaultAt: (path: string) => invoke('check_vault_at', { path }),
      async setVaultLocation(path: string) {
        await invoke('set_vault_location', { path });
        tickets.moveOn();
        await refreshStatus();
      },
      async addProject(name: string, path: string | null, color: string) {
        const project = await invoke('add_project', { name, path, color });
        await refreshProjects();
        return project;
      },
      async assignSecret(secretId: string, projectId: string) {
        await invoke('assign_secret', { secretId, projectId });
        await refreshAll();
      },
      async unassignSecret(secretId: string, projectId: string) {
        await invoke('unassign_secret', { secretId, projectId });
        await refreshAll();
      },
      listSecretsForProject: (projectId: string) => invoke('list_secrets_for_project', { projectId }),
      getProjectsForSecret: (secretId: string) => invoke('get_projects_for_secret', { secretId }),
    }),
    [refreshSecrets, refreshProjects, refreshAssignments, refreshAll, refreshStatus, opened, tickets],
  );

  return { isLocked, isInitialized, secrets, projects, assignmentMap, loading, ...operations };
}

export type Vault = ReturnType<typeof useVault>;

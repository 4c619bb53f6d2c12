// An unlocked vault held in memory, answering like the back end, so the browser view can be
// opened and clicked through without a running vault (npx vite, then /harness/).
import { useMemo, useState } from 'react';
import type { VaultBrowserProps } from '../browser/VaultBrowser.tsx';
import type { FieldMap, Project, SecretMetadata } from '../browser/records.ts';
import { GLOBAL_PROJECT_ID } from '../browser/tiles.ts';

interface Store {
  secrets: SecretMetadata[];
  projects: Project[];
  pairs: [string, string][];
  fields: Record<string, FieldMap>;
}

const now = () => Math.floor(Date.now() / 1000);
let nextId = 100;

function seed(): Store {
  const t = now() - 86_400 * 30;
  const base = {
    tags: [],
    ai_accessible: false,
    created_at: t,
    updated_at: t,
    last_accessed: null,
    expires_at: null,
    notes: null,
    icon: null,
  };
  return {
    secrets: [
      { ...base, id: 's1', name: 'GitHub', kind: 'ApiKey', tags: ['ci'], ai_accessible: true, origin: 'human' },
      { ...base, id: 's2', name: 'bank login', kind: 'Password', origin: 'human', notes: 'PIN is separate\nask Ann' },
      { ...base, id: 's3', name: 'deploy key', kind: 'SshKey', icon: '🚀', origin: 'shared', expires_at: t + 86_400 * 400 },
      { ...base, id: 's4', name: 'agent token', kind: 'Generic', origin: 'claude', ai_accessible: true },
    ],
    projects: [{ id: 'p1', name: 'website', path: '/home/you/src/website', color: '#ff9f0a', created_at: t }],
    pairs: [
      ['s1', 'p1'],
      ['s3', 'p1'],
    ],
    fields: {
      s1: { key: 'ghp_example', service: 'github', scopes: 'repo' },
      s2: { username: 'you', password: 'hunter2', url: 'https://bank.example' },
      s3: { private_key: '-----BEGIN KEY-----', passphrase: '', host: 'deploy.example' },
      s4: { value: 'tok_123' },
    },
  };
}

export function useFakeVault(): VaultBrowserProps {
  const [store, setStore] = useState(seed);
  return useMemo(() => {
    const change = (f: (s: Store) => Store) => {
      setStore(f);
      return Promise.resolve();
    };
    const find = (id: string) => store.secrets.find((x) => x.id === id)!;
    const byName = (list: SecretMetadata[]) => [...list].sort((a, b) => a.name.localeCompare(b.name));
    const assignmentMap: Record<string, string> = {};
    for (const [sid, pid] of store.pairs) assignmentMap[sid] ??= pid;
    const edit = async (id: string, patch: Partial<SecretMetadata>) => {
      const updated = { ...find(id), ...patch, updated_at: now() };
      await change((s) => ({ ...s, secrets: s.secrets.map((x) => (x.id === id ? updated : x)) }));
      return updated;
    };
    return {
      secrets: store.secrets,
      projects: store.projects,
      assignmentMap,
      onLock: async () => alert('locked'),
      onAddSecret: async (name, kind, fields, tags, ai, notes, expiresAt, projectId, icon, origin) => {
        if (store.secrets.some((x) => x.name === name)) throw `secret already exists: ${name}`;
        const id = `s${nextId++}`;
        const record: SecretMetadata = {
          id,
          name,
          kind,
          tags,
          ai_accessible: ai,
          notes,
          expires_at: expiresAt,
          icon: icon ?? null,
          origin,
          created_at: now(),
          updated_at: now(),
          last_accessed: null,
        };
        await change((s) => ({
          ...s,
          secrets: [...s.secrets, record],
          fields: { ...s.fields, [id]: fields },
          pairs: projectId ? [...s.pairs, [id, projectId]] : s.pairs,
        }));
        return record;
      },
      getFields: async (name) => store.fields[store.secrets.find((x) => x.name === name)?.id ?? ''] ?? {},
      onUpdateSecret: (id, changes) => edit(id, changes),
      onUpdateSecretFields: (id, fields) => change((s) => ({ ...s, fields: { ...s.fields, [id]: fields } })),
      onRenameSecret: (id, newName) => edit(id, { name: newName }),
      onDeleteSecret: (id) => change((s) => ({ ...s, secrets: s.secrets.filter((x) => x.id !== id) })),
      onAddProject: async (name, path, color) => {
        const record = { id: `p${nextId++}`, name, path, color, created_at: now() };
        await change((s) => ({ ...s, projects: [...s.projects, record] }));
        return record;
      },
      assignSecret: (sid, pid) => change((s) => ({ ...s, pairs: [...s.pairs, [sid, pid]] })),
      unassignSecret: (sid, pid) => change((s) => ({ ...s, pairs: s.pairs.filter(([a, b]) => a !== sid || b !== pid) })),
      listSecretsForProject: async (pid) =>
        byName(
          pid === GLOBAL_PROJECT_ID
            ? store.secrets.filter((x) => !store.pairs.some(([a]) => a === x.id))
            : store.secrets.filter((x) => store.pairs.some(([a, b]) => a === x.id && b === pid)),
        ),
      getProjectsForSecret: async (sid) => store.projects.filter((p) => store.pairs.some(([a, b]) => a === sid && b === p.id)),
    };
  }, [store]);
}

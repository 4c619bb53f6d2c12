// Small records and a stand-in for the unlocked vault's operations, each a spy the test can steer.
import { vi } from 'vitest';
export { pending } from '@belmorix/testing/pending';
import type { VaultBrowserProps } from '../src/browser/VaultBrowser.tsx';
import type { Project, SecretMetadata } from '../src/browser/records.ts';

export const secret = (id: string, name: string, extra: Partial<SecretMetadata> = {}): SecretMetadata => ({
  id,
  name,
  kind: 'Password',
  tags: [],
  ai_accessible: false,
  created_at: 1_700_000_000,
  updated_at: 1_700_000_000,
  last_accessed: null,
  expires_at: null,
  notes: null,
  icon: null,
  origin: 'human',
  ...extra,
});

export const project = (id: string, name: string, color = '#30d158'): Project => ({
  id,
  name,
  path: null,
  color,
  created_at: 1_700_000_000,
});

export function vaultProps(overrides: Partial<VaultBrowserProps> = {}): VaultBrowserProps {
  return {
    secrets: [],
    projects: [],
    assignmentMap: {},
    onLock: vi.fn(() => Promise.resolve()),
    onAddSecret: vi.fn(() => Promise.resolve()),
    getFields: vi.fn(() => Promise.resolve({})),
    onUpdateSecret: vi.fn((id: string) => Promise.resolve(secret(id, id))),
    onUpdateSecretFields: vi.fn(() => Promise.resolve()),
    onRenameSecret: vi.fn((id: string, name: string) => Promise.resolve(secret(id, name))),
    onDeleteSecret: vi.fn(() => Promise.resolve()),
    onAddProject: vi.fn(() => Promise.resolve()),
    assignSecret: vi.fn(() => Promise.resolve()),
    unassignSecret: vi.fn(() => Promise.resolve()),
    listSecretsForProject: vi.fn(() => Promise.resolve([])),
    getProjectsForSecret: vi.fn(() => Promise.resolve([])),
    ...overrides,
  };
}

// Which fields a kind of secret starts with, which ones are kept out of sight, and how the Add
// Secret form turns what was typed into a secret.
import type { FieldMap, Origin, SecretKind } from '../browser/records.ts';

export const KINDS: SecretKind[] = ['Password', 'ApiKey', 'SshKey', 'Certificate', 'EnvFile', 'Generic'];

export const KIND_FIELDS: Record<SecretKind, string[]> = {
  Password: ['username', 'password', 'url'],
  ApiKey: ['key', 'service', 'scopes'],
  SshKey: ['private_key', 'passphrase', 'host'],
  Certificate: ['cert_pem', 'key_pem'],
  EnvFile: ['content'],
  Generic: ['value'],
};

// The detail masks these names in any letter case.
const SENSITIVE_FIELDS = new Set(['password', 'private_key', 'key', 'passphrase', 'cert_pem', 'key_pem', 'content', 'value']);
export const isSensitive = (name: string): boolean => SENSITIVE_FIELDS.has(name.toLowerCase());

// The form types only these exact template names as password inputs.
const MASKED_FIELDS = new Set(['password', 'private_key', 'key', 'passphrase']);
export const isMaskedInput = (name: string): boolean => MASKED_FIELDS.has(name);

export const MASK = '••••••••';

export const ORIGIN_BADGES: Record<Origin, { icon: string; label: string; color: string }> = {
  human: { icon: '🔒', label: 'Human Only', color: '#636366' },
  claude: { icon: '🤖', label: 'AI Created', color: '#0a84ff' },
  shared: { icon: '⚠️', label: 'Shared', color: '#ff9f0a' },
};

export const emptyTemplate = (kind: SecretKind): FieldMap =>
  Object.fromEntries(KIND_FIELDS[kind].map((name) => [name, '']));

export interface CustomRow {
  name: string;
  value: string;
}

// Template fields first, empty ones included; then the named custom rows, whose value stays as
// typed. A custom row of a template field's name replaces that field.
export function buildFieldMap(template: FieldMap, custom: CustomRow[]): FieldMap {
  const fields: FieldMap = { ...template };
  for (const row of custom) {
    const name = row.name.trim();
    if (name !== '') fields[name] = row.value;
  }
  return fields;
}

export const parseTags = (text: string): string[] =>
  text
    .split(',')
    .map((t) => t.trim())
    .filter((t) => t !== '');

export const NAME_REQUIRED = 'Name is required';
export const VALUE_REQUIRED = 'At least one field must have a value';

// The first reason the form cannot be saved, or null.
export function newSecretError(name: string, fields: FieldMap): string | null {
  if (name.trim() === '') return NAME_REQUIRED;
  if (!Object.values(fields).some((v) => v.trim() !== '')) return VALUE_REQUIRED;
  return null;
}

// Unix seconds as a local date in the short en-US form, e.g. "Mar 4, 2026".
export const formatDate = (seconds: number): string =>
  new Date(seconds * 1000).toLocaleDateString('en-US', { month: 'short', day: 'numeric', year: 'numeric' });

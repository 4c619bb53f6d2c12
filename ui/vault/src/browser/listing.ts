// How the list column filters, counts, groups and describes secrets.
import type { SecretMetadata } from './records.ts';

export function matchesSearch(secrets: SecretMetadata[], search: string): SecretMetadata[] {
  const needle = search.toLowerCase();
  return needle === '' ? secrets : secrets.filter((s) => s.name.toLowerCase().includes(needle));
}

export const countLine = (n: number): string => `${n} item${n === 1 ? '' : 's'}`;

export interface LetterGroup {
  letter: string;
  secrets: SecretMetadata[];
}

// Sorted by name as the reader's locale orders text; a group starts wherever the upper-cased first
// character changes, so digits and symbols head groups of their own.
export function groupByLetter(secrets: SecretMetadata[]): LetterGroup[] {
  const sorted = [...secrets].sort((a, b) => a.name.localeCompare(b.name));
  const groups: LetterGroup[] = [];
  for (const secret of sorted) {
    const letter = firstCharacter(secret.name).toUpperCase();
    const last = groups.at(-1);
    if (last && last.letter === letter) last.secrets.push(secret);
    else groups.push({ letter, secrets: [secret] });
  }
  return groups;
}

// The first character as the reader sees it, not half of a surrogate pair.
export const firstCharacter = (text: string): string => Array.from(text)[0] ?? '';

export interface Badge {
  emoji: string;
  title: string;
}

export function accessBadge(secret: Pick<SecretMetadata, 'origin' | 'ai_accessible'>): Badge {
  if (secret.origin === 'claude' || secret.origin === 'shared')
    return { emoji: '🤖🔴', title: 'AI has full read+write access' };
  if (secret.ai_accessible) return { emoji: '🤖🤝', title: 'AI has read-only access' };
  return { emoji: '👤', title: 'Human only — AI cannot access' };
}

const SUBTITLES: Record<string, { label: string; tagFirst: boolean }> = {
  Password: { label: 'Password', tagFirst: true },
  ApiKey: { label: 'API Key', tagFirst: true },
  SshKey: { label: 'SSH Key', tagFirst: true },
  Certificate: { label: 'Certificate', tagFirst: false },
  EnvFile: { label: 'Env File', tagFirst: false },
  Generic: { label: 'Generic', tagFirst: false },
};

export function kindSubtitle(secret: Pick<SecretMetadata, 'kind' | 'tags'>): string {
  const known = SUBTITLES[secret.kind];
  if (!known) return secret.kind;
  return (known.tagFirst && secret.tags[0]) || known.label;
}

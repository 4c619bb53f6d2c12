// The vault's records as the back end sends them (snake-case keys), and the operations of the
// unlocked view, each one command of the back end followed by a refresh of the lists.

import type { FieldMap, Project, SecretKind, SecretOrigin } from '../commands.ts';

export type { FieldMap, Project, SecretKind };
export type Origin = SecretOrigin;

export interface SecretMetadata {
  id: string;
  name: string;
  kind: string;
  tags: string[];
  ai_accessible: boolean;
  created_at: number;
  updated_at: number;
  last_accessed: number | null;
  expires_at: number | null;
  notes: string | null;
  icon: string | null;
  // Records written before write access existed carry none.
  origin?: Origin;
}

// secret id → project id of its first assignment.
export type AssignmentMap = Record<string, string>;

// The attributes a change may carry; a key left out keeps what the back end has.
export interface SecretChanges {
  ai_accessible?: boolean;
  tags?: string[];
  notes?: string | null;
  icon?: string;
  origin?: Origin;
}

// What a new secret is made of, in the order the operations take it; the view adds the project
// of the selected tile in the middle.
type SecretHead = [
  name: string,
  kind: SecretKind,
  fields: FieldMap,
  tags: string[],
  aiAccessible: boolean,
  notes: string,
  expiresAt: number | null,
];
type SecretTail = [icon: string | undefined, origin: Origin];
export type NewSecretArgs = [...SecretHead, ...SecretTail];
export type AddSecretArgs = [...SecretHead, projectId: string | undefined, ...SecretTail];

// What the sidebar's tiles choose and count. A project tile counts the secrets whose first
// assignment names it, so a secret in two projects counts under one of them only.
import type { AssignmentMap, Project, SecretMetadata } from './records.ts';

// "all", "ai", "global" (the secrets of no project) or a project's id.
export type Tile = string;

export const GLOBAL_PROJECT_ID = '__global__';

export interface TileCounts {
  all: number;
  ai: number;
  unassigned: number;
  byProject: Record<string, number>;
}

export function tileCounts(secrets: SecretMetadata[], projects: Project[], assignments: AssignmentMap): TileCounts {
  const byProject: Record<string, number> = Object.fromEntries(projects.map((p) => [p.id, 0]));
  for (const projectId of Object.values(assignments)) {
    if (projectId in byProject) byProject[projectId] += 1;
  }
  return {
    all: secrets.length,
    ai: secrets.filter((s) => s.ai_accessible).length,
    unassigned: secrets.filter((s) => !Object.hasOwn(assignments, s.id)).length,
    byProject,
  };
}

// The project of each secret, for the avatars' colours; an assignment to a project that is no
// longer listed gives none.
export function projectOfSecret(assignments: AssignmentMap, projects: Project[]): Record<string, Project> {
  const byId = new Map(projects.map((p) => [p.id, p]));
  const out: Record<string, Project> = {};
  for (const [secretId, projectId] of Object.entries(assignments)) {
    const project = byId.get(projectId);
    if (project) out[secretId] = project;
  }
  return out;
}

export function listTitle(tile: Tile, projects: Project[]): string {
  if (tile === 'ai') return 'AI Readable';
  if (tile === 'global') return 'Unassigned';
  return projects.find((p) => p.id === tile)?.name ?? 'All Items';
}

// The project a new secret joins: the selected project tile, none for the others.
export const projectOfTile = (tile: Tile): string | undefined =>
  tile === 'all' || tile === 'ai' || tile === 'global' ? undefined : tile;

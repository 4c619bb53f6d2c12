// The dispatch board's four columns, chosen by issue labels, and the age of an issue.
export interface Issue {
  id: number;
  number: number;
  title: string;
  labels?: { name: string }[] | null;
  assignees?: { login: string }[] | null;
  pull_request?: unknown;
  html_url?: string;
  created_at?: string;
}

export interface Column {
  label: string;
  title: string;
  color: string;
  issues: Issue[];
}

export const columnTable = [
  { label: 'todo', title: 'Todo', color: '#0075ca' },
  { label: 'in-progress', title: 'In Progress', color: '#e4e669' },
  { label: 'done', title: 'Done', color: '#0e8a16' },
  { label: 'blocked', title: 'Blocked', color: '#d93f0b' },
] as const;

export const emptyColumns = (): Column[] => columnTable.map((c) => ({ ...c, issues: [] }));

// Each issue into the first column, in table order, whose label it carries (any case); "Todo"
// when it carries none of them.
export function sortIntoColumns(issues: readonly Issue[]): Column[] {
  const columns = emptyColumns();
  for (const issue of issues) {
    const names = new Set((issue.labels ?? []).map((l) => String(l?.name ?? '').toLowerCase()));
    const at = columns.findIndex((c) => names.has(c.label));
    columns[at < 0 ? 0 : at].issues.push(issue);
  }
  return columns;
}

export function issueAge(createdAt: string | undefined, now: number): string {
  const d = now - new Date(createdAt ?? '').getTime();
  if (!(d >= 60_000)) return 'just now';
  if (d < 3_600_000) return `${Math.floor(d / 60_000)}m`;
  if (d < 86_400_000) return `${Math.floor(d / 3_600_000)}h`;
  return `${Math.floor(d / 86_400_000)}d`;
}

// A settings failure that means the hub simply has no Gitea settings.
export const meansUnconfigured = (error: string) => error.includes('404') || error.includes('Not Found');

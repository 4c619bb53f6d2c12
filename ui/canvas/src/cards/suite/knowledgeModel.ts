// What the knowledge card reads of the knowledge server's answers, and where an import goes.
import { errorText } from '@belmorix/kit';

export interface KnowledgeStats {
  total: number;
  markdown: number;
  csv: number;
  git: number;
}

export interface KnowledgeEntry {
  id: string;
  title: string;
  sourceType: string;
  tags: string[];
  snippet?: string;
}

type Obj = Record<string, unknown>;
const obj = (v: unknown): Obj => (v && typeof v === 'object' && !Array.isArray(v) ? (v as Obj) : {});
const count = (v: unknown) => (typeof v === 'number' ? v : 0);

export function readStats(answer: unknown): KnowledgeStats {
  const a = obj(answer);
  const byDoc = obj(a.by_doc_type);
  return {
    total: count(a.total_documents),
    markdown: count(byDoc.markdown),
    csv: count(byDoc.csv),
    git: count(obj(a.by_source_type).git),
  };
}

// The list under `key`, or the answer itself when it is a list; anything else is no entry.
export function readEntries(answer: unknown, key: 'documents' | 'results'): KnowledgeEntry[] {
  const rows = Array.isArray(answer) ? answer : obj(answer)[key];
  if (!Array.isArray(rows)) return [];
  return rows.map((row) => {
    const r = obj(row);
    const source = typeof r.source_type === 'string' ? r.source_type : typeof r.doc_type === 'string' ? r.doc_type : '';
    return {
      id: String(r.id ?? ''),
      title: typeof r.title === 'string' ? r.title : '',
      sourceType: source,
      tags: Array.isArray(r.tags) ? r.tags.filter((t): t is string => typeof t === 'string') : [],
      ...(typeof r.snippet === 'string' ? { snippet: r.snippet } : {}),
    };
  });
}

// A repository address goes to the git import, anything else is a file path; blanks send nothing.
export function importCall(text: string): { command: string; args: Record<string, string> } | null {
  const t = text.trim();
  if (t === '') return null;
  if (t.startsWith('http') || t.startsWith('git@')) return { command: 'thinkrel_import_git', args: { url: t } };
  return { command: 'thinkrel_import_file', args: { path: t } };
}

// A refused status is the command's "HTTP <code> <reason>"; anything else is shown as it came.
export function importErrorText(reason: unknown): string {
  const text = errorText(reason);
  return text.startsWith('HTTP ') ? 'Import failed' : text;
}

export const sourceColors: Record<string, string> = {
  markdown: 'var(--color-info)',
  csv: 'var(--success)',
  git: 'var(--color-orange)',
};

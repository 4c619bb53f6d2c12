import { describe, expect, it } from 'vitest';
import { importCall, importErrorText, readEntries, readStats } from '../../../src/cards/suite/knowledgeModel.ts';
import { readVaultStatus, unlockErrorText } from '../../../src/cards/suite/vaultModel.ts';

describe('knowledge card', () => {
  it.each<[string, ReturnType<typeof importCall>]>([
    ['  git@host:me/repo.git', { command: 'thinkrel_import_git', args: { url: 'git@host:me/repo.git' } }],
    ['https://host/repo', { command: 'thinkrel_import_git', args: { url: 'https://host/repo' } }],
    [' /home/me/notes.md ', { command: 'thinkrel_import_file', args: { path: '/home/me/notes.md' } }],
    ['   ', null],
  ])('import of %j', (text, call) => expect(importCall(text)).toEqual(call));

  it.each([
    ['HTTP 422 Unprocessable Entity', 'Import failed'],
    ['Connection refused', 'Connection refused'],
  ])('an import failing with %j shows %j', (reason, shown) => expect(importErrorText(reason)).toBe(shown));

  it('reads the statistics, git 0 when absent', () => {
    expect(readStats({ total_documents: 5, by_doc_type: { markdown: 3, csv: 2 }, by_source_type: { upload: 5 } })).toEqual({
      total: 5,
      markdown: 3,
      csv: 2,
      git: 0,
    });
    expect(readStats(null)).toEqual({ total: 0, markdown: 0, csv: 0, git: 0 });
  });

  it.each<[string, unknown, 'documents' | 'results', string[]]>([
    ['the list under its key, source type else document type', { documents: [{ id: 1, title: 'A', source_type: 'git' }, { id: 2, title: 'B', doc_type: 'csv' }] }, 'documents', ['A:git', 'B:csv']],
    ['a bare list', [{ id: 'x', title: 'C', doc_type: 'markdown', snippet: 's' }], 'results', ['C:markdown']],
    ['anything else as empty', { error: 'no' }, 'results', []],
  ])('entries: %s', (_, answer, key, shown) => expect(readEntries(answer, key).map((e) => `${e.title}:${e.sourceType}`)).toEqual(shown));
});

describe('vault card', () => {
  it.each([
    ['Error: vault: Error: Wrong password or corrupt vault', 'Wrong password or corrupt vault'],
    ['Wrong password or corrupt vault', 'Wrong password or corrupt vault'],
    ['Error: first\nError: second line', 'first\nError: second line'],
  ])('unlock error %j shows %j', (reason, shown) => expect(unlockErrorText(reason)).toBe(shown));

  it('reads a status, a missing one as not running and locked', () => {
    expect(readVaultStatus({ running: true, locked: false, secret_count: 4 })).toEqual({ running: true, locked: false, secretCount: 4 });
    expect(readVaultStatus(undefined)).toEqual({ running: false, locked: true, secretCount: 0 });
  });
});

// Issues sorted into the board's columns by label, and their age.
import { describe, expect, it } from 'vitest';
import { issueAge, sortIntoColumns, type Issue } from '../../../src/cards/gitea/boardModel.ts';

const issue = (number: number, ...labels: string[]): Issue => ({ id: number, number, title: `#${number}`, labels: labels.map((name) => ({ name })) });

describe('sortIntoColumns', () => {
  it.each([
    ['no labels', issue(1), 'Todo'],
    ['null labels', { ...issue(2), labels: null }, 'Todo'],
    ['other labels only', issue(3, 'bug', 'ui'), 'Todo'],
    ['in-progress in upper case', issue(4, 'In-Progress'), 'In Progress'],
    ['done and todo: the first column in table order', issue(5, 'done', 'todo'), 'Todo'],
    ['blocked and done', issue(6, 'blocked', 'DONE'), 'Done'],
    ['blocked', issue(7, 'bug', 'Blocked'), 'Blocked'],
  ])('%s', (_, one, column) => {
    const columns = sortIntoColumns([one]);
    expect(columns.map((c) => c.title)).toEqual(['Todo', 'In Progress', 'Done', 'Blocked']);
    expect(columns.filter((c) => c.issues.length > 0).map((c) => c.title)).toEqual([column]);
  });

  it('keeps the order of the result within a column', () => {
    const columns = sortIntoColumns([issue(3, 'done'), issue(1), issue(2, 'done'), issue(9, 'todo')]);
    expect(columns.map((c) => c.issues.map((i) => i.number))).toEqual([[1, 9], [], [3, 2], []]);
  });
});

it.each([
  [0, 'just now'],
  [59_999, 'just now'],
  [60_000, '1m'],
  [3_599_999, '59m'],
  [3_600_000, '1h'],
  [86_399_999, '23h'],
  [86_400_000 * 3 + 5, '3d'],
])('an issue %i ms old is "%s"', (age, text) => {
  const now = Date.parse('2026-03-01T12:00:00Z');
  expect(issueAge(new Date(now - age).toISOString(), now)).toBe(text);
});

it('an issue without a readable date is "just now"', () => {
  expect(issueAge('not a date', Date.now())).toBe('just now');
});

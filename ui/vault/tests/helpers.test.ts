import { describe, expect, it } from 'vitest';
import { accessBadge, countLine, groupByLetter, kindSubtitle, matchesSearch } from '../src/browser/listing.ts';
import { listTitle, projectOfSecret, projectOfTile, tileCounts } from '../src/browser/tiles.ts';
import {
  buildFieldMap,
  formatDate,
  isMaskedInput,
  isSensitive,
  newSecretError,
  parseTags,
} from '../src/secret/fields.ts';
import { project, secret } from './fixtures.ts';

describe('tiles', () => {
  // s1 in web and ops (first pair web), s2 in ops, s3 in a project that is no longer listed, s4 in none.
  const secrets = [
    secret('s1', 'one', { ai_accessible: true }),
    secret('s2', 'two'),
    secret('s3', 'three', { ai_accessible: true }),
    secret('s4', 'four'),
  ];
  const projects = [project('web', 'Web', '#0a84ff'), project('ops', 'Ops'), project('empty', 'Empty')];
  const assignments = { s1: 'web', s2: 'ops', s3: 'gone' };

  it('counts each secret under the project of its first assignment only', () => {
    expect(tileCounts(secrets, projects, assignments)).toEqual({
      all: 4,
      ai: 2,
      unassigned: 1,
      byProject: { web: 1, ops: 1, empty: 0 },
    });
  });

  it('maps a secret to its listed project, and none for a project that is gone', () => {
    const map = projectOfSecret(assignments, projects);
    expect(Object.fromEntries(Object.entries(map).map(([s, p]) => [s, p.color]))).toEqual({
      s1: '#0a84ff',
      s2: '#30d158',
    });
  });

  it.each([
    ['all', 'All Items', undefined],
    ['ai', 'AI Readable', undefined],
    ['global', 'Unassigned', undefined],
    ['web', 'Web', 'web'],
    ['removed', 'All Items', 'removed'],
  ])('tile %s is titled %s and gives a new secret project %s', (tile, title, projectId) => {
    expect(listTitle(tile, projects)).toBe(title);
    expect(projectOfTile(tile)).toBe(projectId);
  });
});

describe('the list', () => {
  it.each([
    [0, '0 items'],
    [1, '1 item'],
    [2, '2 items'],
  ])('%i matches read "%s"', (n, text) => expect(countLine(n)).toBe(text));

  it('searches names without regard to case; an empty search keeps all', () => {
    const list = [secret('a', 'GitHub Token'), secret('b', 'gitlab'), secret('c', 'AWS')];
    expect(matchesSearch(list, 'GIT').map((s) => s.id)).toEqual(['a', 'b']);
    expect(matchesSearch(list, '')).toBe(list);
    expect(matchesSearch(list, 'zzz')).toEqual([]);
  });

  it('groups by the upper-cased first character in name order, digits and symbols included', () => {
    const names = ['beta', 'Beta2', 'alpha', '#tag', '42', 'Alps', '🔑 key'];
    const groups = groupByLetter(names.map((n) => secret(n, n)));
    const letters = groups.map((g) => g.letter);
    expect(letters).toEqual(expect.arrayContaining(['A', 'B', '#', '4', '🔑']));
    expect(new Set(letters).size).toBe(letters.length);
    const byLetter = Object.fromEntries(groups.map((g) => [g.letter, g.secrets.map((s) => s.name)]));
    expect(byLetter.A).toEqual(['alpha', 'Alps']);
    expect(byLetter.B).toEqual(['beta', 'Beta2']);
  });

  it.each([
    [{ origin: 'claude', ai_accessible: false }, '🤖🔴', 'AI has full read+write access'],
    [{ origin: 'shared', ai_accessible: false }, '🤖🔴', 'AI has full read+write access'],
    [{ origin: 'human', ai_accessible: true }, '🤖🤝', 'AI has read-only access'],
    [{ origin: undefined, ai_accessible: true }, '🤖🤝', 'AI has read-only access'],
    [{ origin: 'human', ai_accessible: false }, '👤', 'Human only — AI cannot access'],
  ] as const)('badge for %o', (s, emoji, title) => expect(accessBadge(s)).toEqual({ emoji, title }));

  it.each([
    ['Password', ['work'], 'work'],
    ['Password', [], 'Password'],
    ['ApiKey', [], 'API Key'],
    ['ApiKey', ['stripe'], 'stripe'],
    ['SshKey', [], 'SSH Key'],
    ['Certificate', ['tls'], 'Certificate'],
    ['EnvFile', ['x'], 'Env File'],
    ['Generic', [], 'Generic'],
    ['Totp', ['x'], 'Totp'],
  ])('a %s tagged %o reads "%s"', (kind, tags, text) => expect(kindSubtitle({ kind, tags })).toBe(text));
});

describe('fields and the form', () => {
  it.each([
    ['password', true, true],
    ['Password', true, false],
    ['private_key', true, true],
    ['key', true, true],
    ['passphrase', true, true],
    ['cert_pem', true, false],
    ['key_pem', true, false],
    ['CONTENT', true, false],
    ['value', true, false],
    ['username', false, false],
    ['api_key', false, false],
  ])('%s: masked in the detail %s, a password input in the form %s', (name, detail, form) => {
    expect(isSensitive(name)).toBe(detail);
    expect(isMaskedInput(name)).toBe(form);
  });

  it('keeps empty template fields, adds named custom rows untrimmed and lets them override', () => {
    const fields = buildFieldMap({ username: '', password: 'pw', url: '' }, [
      { name: '  url ', value: ' https://x ' },
      { name: '   ', value: 'dropped' },
      { name: 'pin', value: '1234' },
    ]);
    expect(fields).toEqual({ username: '', password: 'pw', url: ' https://x ', pin: '1234' });
    expect(Object.keys(fields)).toEqual(['username', 'password', 'url', 'pin']);
  });

  it.each([
    ['', { password: 'x' }, 'Name is required'],
    ['   ', { password: 'x' }, 'Name is required'],
    ['n', { username: '', password: ' \t' }, 'At least one field must have a value'],
    ['n', {}, 'At least one field must have a value'],
    ['n', { username: '', password: 'x' }, null],
  ])('name %j with %o gives %s', (name, fields, error) => expect(newSecretError(name, fields)).toBe(error));

  it('splits tags at commas, trims them and drops empty pieces', () => {
    expect(parseTags(' prod , ,db,,  eu-west ')).toEqual(['prod', 'db', 'eu-west']);
    expect(parseTags('')).toEqual([]);
  });

  it('writes a date as the short en-US local date', () => {
    const seconds = new Date(2026, 2, 4, 12).getTime() / 1000;
    expect(formatDate(seconds)).toBe('Mar 4, 2026');
  });
});

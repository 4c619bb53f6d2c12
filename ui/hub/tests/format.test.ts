import { expect, it } from 'vitest';
import type { MetricBucket } from '../src/commands.ts';
import { roleLabel, roleSign } from '../src/ui/drovel.ts';
import { compactNumber, leadingInt } from '../src/ui/format.ts';
import { summarise } from '../src/views/MetricsView.tsx';
import { mergePorts } from '../src/views/NetworkView.tsx';

it.each([
  [0, '0'],
  [999, '999'],
  [1_000, '1.0k'],
  [1_250.5, '1.3k'],
  [999_999, '1000.0k'],
  [2_500_000, '2.5M'],
  [0.5, '0.50'],
  [21.456, '21.46'],
  [-3, '-3'],
])('formats %d as %s', (value, text) => {
  expect(compactNumber(value)).toBe(text);
});

it.each([
  ['', 0],
  ['   ', 0],
  ['30', 30],
  ['2.5', 2],
  ['  7x', 7],
  ['-4', -4],
  ['abc', NaN],
])('reads %j as %d', (text, n) => {
  expect(leadingInt(text)).toBe(n);
});

it.each<{ name: string; stored: Record<string, number>; texts: Record<string, string>; ports: Record<string, number> }>([
  {
    name: 'keeps an entry the form does not show',
    stored: { Lockmere: 5104, Thinkrel: 4500 },
    texts: { Neurovel: '4600', Tessaly: '', Murmelle: '', Lockmere: '5104' },
    ports: { Thinkrel: 4500, Neurovel: 4600, Lockmere: 5104 },
  },
  {
    name: 'drops an edited entry left blank, zero or not a number',
    stored: { Lockmere: 5104, Tessaly: 4000, Murmelle: 4100 },
    texts: { Neurovel: 'x', Tessaly: '0', Murmelle: '4100', Lockmere: '' },
    ports: { Murmelle: 4100 },
  },
  {
    name: 'stores an empty map when all are blank',
    stored: {},
    texts: { Neurovel: '', Tessaly: '', Murmelle: '', Lockmere: '' },
    ports: {},
  },
])('the port form $name', ({ stored, texts, ports }) => {
  expect(mergePorts(stored, texts)).toEqual(ports);
});

const bucket = (over: Partial<MetricBucket>): MetricBucket => ({ bucket_ms: 0, total: 0, avg: 0, count: 0, max: 0, ...over });

it.each([
  { name: 'no buckets', buckets: [], figures: { total: 0, avg: 0, peak: 0, points: 0 } },
  {
    name: 'two buckets',
    buckets: [bucket({ total: 8, avg: 4, count: 2, max: 5 }), bucket({ total: 2, avg: 1, count: 2, max: 1.5 })],
    figures: { total: 10, avg: 2.5, peak: 5, points: 4 },
  },
  { name: 'only negative values', buckets: [bucket({ total: -3, avg: -3, count: 1, max: -3 })], figures: { total: -3, avg: -3, peak: 0, points: 1 } },
])('sums $name', ({ buckets, figures }) => {
  expect(summarise(buckets)).toEqual(figures);
});

it.each([
  ['queen', '♛ Queen', '♛'],
  ['guard', '⚔ Guard', '⚔'],
  ['reviewer', 'reviewer', ''],
  ['constructor', 'constructor', ''],
])('labels the role %s as %s', (role, label, sign) => {
  expect([roleLabel(role), roleSign(role)]).toEqual([label, sign]);
});

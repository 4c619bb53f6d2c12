import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import type { MetricBucket } from '../src/commands.ts';
import { bucketLabel, MetricsView } from '../src/views/MetricsView.tsx';
import { commands, resetCommands } from './bridge-double.ts';

vi.mock('../src/commands.ts', async () => ({ invoke: (await import('./bridge-double.ts')).hubInvoke }));

const hour = 3_600_000;
const bucket = (i: number, total: number, count = 1): MetricBucket => ({ bucket_ms: 1_700_000_000_000 - i * hour, total, avg: total / count, count, max: total });
const buckets = vi.fn();

beforeEach(() => {
  buckets.mockReset().mockResolvedValue([bucket(0, 100), bucket(1, 0), bucket(2, 2_500_000, 2)]);
  resetCommands({ get_metric_names: vi.fn().mockResolvedValue(['latency', 'requests']), get_metric_buckets: buckets });
});

afterEach(cleanup);

const settle = () => act(async () => {});
const figures = () => screen.getAllByTestId('figure').map((f) => f.textContent);
const shares = () => [...document.querySelectorAll('rect.bar')].map((r) => r.getAttribute('data-share'));

it('shows only its hint when there are no metrics', async () => {
  commands.get_metric_names = () => Promise.resolve([]);
  render(<MetricsView />);
  await settle();
  expect(screen.getByTestId('view-metrics').textContent).toBe('MetricsNo metric data yet. Agents emit metrics via OTLP to :4318.');
  expect(buckets).not.toHaveBeenCalled();
});

it('charts the first metric hourly, oldest at the left, with its figures and three time labels', async () => {
  render(<MetricsView />);
  await settle();
  expect(buckets).toHaveBeenCalledExactlyOnceWith({ metricName: 'latency', bucketMinutes: 60, limit: 24 });
  expect(figures()).toEqual(['2.5MTotal', '416.7kAvg/bucket', '2.5MPeak', `${(4).toLocaleString()}Points`]);
  // Oldest first; the empty bucket and the one of 100 beside 2.5M stay visible at 2 %.
  expect(shares()).toEqual(['1.00', '0.02', '0.02']);
  const first = document.querySelector('rect.bar title')!.textContent!.split('\n');
  expect(first).toEqual([bucketLabel(bucket(2, 0).bucket_ms, false), 'Total: 2.5M', 'Avg: 1.3M', 'Points: 2']);
  expect(screen.getByTestId('axis').textContent).toBe([2, 1, 0].map((i) => bucketLabel(bucket(i, 0).bucket_ms, false)).join(''));
});

it('asks again once per change of preset or metric, labelling daily buckets by date', async () => {
  render(<MetricsView />);
  await settle();
  fireEvent.click(screen.getByRole('button', { name: '24h' }));
  await settle();
  expect(buckets).toHaveBeenLastCalledWith({ metricName: 'latency', bucketMinutes: 1440, limit: 30 });
  expect(screen.getByRole('button', { name: '24h' }).getAttribute('aria-pressed')).toBe('true');
  expect(screen.getByTestId('axis').textContent).toContain(bucketLabel(bucket(2, 0).bucket_ms, true));
  buckets.mockResolvedValue([]);
  fireEvent.change(screen.getByLabelText('Metric'), { target: { value: 'requests' } });
  await settle();
  expect(buckets).toHaveBeenCalledTimes(3);
  expect(buckets).toHaveBeenLastCalledWith({ metricName: 'requests', bucketMinutes: 1440, limit: 30 });
  expect(screen.getByText('No data for this metric in the selected window.')).toBeTruthy();
  expect(screen.queryAllByTestId('figure')).toHaveLength(0);
});

it('draws a single bucket full height, without time labels', async () => {
  buckets.mockResolvedValue([bucket(0, 1)]);
  render(<MetricsView />);
  await settle();
  expect(shares()).toEqual(['1.00']);
  expect(screen.queryByTestId('axis')).toBeNull();
});

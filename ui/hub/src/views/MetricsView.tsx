// The Metrics view: a metric received over OTLP, summed into buckets of the chosen width, as four
// totals and a bar chart. Asked again only when the metric or the width changes.
import { useEffect, useState } from 'react';
import { Section } from '@belmorix/kit';
import { invoke, type MetricBucket } from '../commands.ts';
import { BarChart } from '../ui/BarChart.tsx';
import { compactNumber, grouped } from '../ui/format.ts';

export const presets = [
  { label: '1h', bucketMinutes: 60, limit: 24 },
  { label: '6h', bucketMinutes: 360, limit: 28 },
  { label: '24h', bucketMinutes: 1440, limit: 30 },
];

export function bucketLabel(bucketMs: number, daily: boolean): string {
  const start = new Date(bucketMs);
  return daily
    ? start.toLocaleDateString(undefined, { month: 'short', day: 'numeric' })
    : start.toLocaleTimeString(undefined, { hour: '2-digit', minute: '2-digit' });
}

// The figures over the chart, from buckets in any order.
export function summarise(buckets: MetricBucket[]) {
  const sum = (pick: (b: MetricBucket) => number) => buckets.reduce((s, b) => s + pick(b), 0);
  return {
    total: sum((b) => b.total),
    avg: buckets.length > 0 ? sum((b) => b.avg) / buckets.length : 0,
    peak: Math.max(0, ...buckets.map((b) => b.max)),
    points: sum((b) => b.count),
  };
}

export function MetricsView() {
  const [names, setNames] = useState<string[]>([]);
  const [name, setName] = useState('');
  const [preset, setPreset] = useState(0);
  const [buckets, setBuckets] = useState<MetricBucket[]>([]);

  useEffect(() => {
    invoke('get_metric_names').then((found) => {
      setNames(found);
      if (found.length > 0) setName(found[0]);
    }, () => {});
  }, []);

  useEffect(() => {
    if (name === '') return;
    const { bucketMinutes, limit } = presets[preset];
    let current = true;
    invoke('get_metric_buckets', { metricName: name, bucketMinutes, limit }).then((b) => {
      if (current) setBuckets(b);
    }, () => {});
    return () => {
      current = false;
    };
  }, [name, preset]);

  const daily = presets[preset].label === '24h';
  const chart = [...buckets].reverse();
  const figures = summarise(buckets);
  const label = (b: MetricBucket) => bucketLabel(b.bucket_ms, daily);

  return (
    <div className="view" data-testid="view-metrics">
      <Section caption="Metrics">
        {names.length === 0 ? (
          <p className="empty">No metric data yet. Agents emit metrics via OTLP to :4318.</p>
        ) : (
          <>
            <div className="toolbar">
              <select className="input" aria-label="Metric" value={name} onChange={(e) => setName(e.target.value)}>
                {names.map((n) => (
                  <option key={n}>{n}</option>
                ))}
              </select>
              {presets.map((p, i) => (
                <button
                  key={p.label}
                  type="button"
                  className={i === preset ? 'preset chosen' : 'preset'}
                  aria-pressed={i === preset}
                  onClick={() => setPreset(i)}
                >
                  {p.label}
                </button>
              ))}
            </div>
            {buckets.length > 0 && (
              <div className="cards figures">
                {[
                  { caption: 'Total', value: compactNumber(figures.total) },
                  { caption: 'Avg/bucket', value: compactNumber(figures.avg) },
                  { caption: 'Peak', value: compactNumber(figures.peak) },
                  { caption: 'Points', value: grouped(figures.points) },
                ].map(({ caption, value }) => (
                  <div key={caption} className="card figure" data-testid="figure">
                    <span className="figure-value mono">{value}</span>
                    <span className="endpoint-caption">{caption}</span>
                  </div>
                ))}
              </div>
            )}
            {buckets.length === 0 ? (
              <p className="empty">No data for this metric in the selected window.</p>
            ) : (
              <BarChart
                bars={chart.map((b) => ({
                  value: b.total,
                  tooltip: [label(b), `Total: ${compactNumber(b.total)}`, `Avg: ${compactNumber(b.avg)}`, `Points: ${b.count}`].join('\n'),
                }))}
              />
            )}
            {chart.length > 1 && (
              <div className="axis" data-testid="axis">
                {[chart[0], chart[Math.floor(chart.length / 2)], chart[chart.length - 1]].map((b, i) => (
                  <span key={i}>{label(b)}</span>
                ))}
              </div>
            )}
          </>
        )}
      </Section>
    </div>
  );
}

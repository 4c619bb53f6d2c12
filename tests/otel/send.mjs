// Sends one fixed set of spans, metrics and logs to the hub's OTLP intake
// through the OpenTelemetry SDK and its exporters.
//
// Usage: node send.mjs <base url> <proto|json>
// The bearer token comes in OTLP_TOKEN; the hub's certificate is trusted
// through NODE_EXTRA_CA_CERTS. Exits non-zero when any export fails.

import { ValueType } from '@opentelemetry/api';
import { OTLPLogExporter as LogsJson } from '@opentelemetry/exporter-logs-otlp-http';
import { OTLPLogExporter as LogsProto } from '@opentelemetry/exporter-logs-otlp-proto';
import { OTLPMetricExporter as MetricsJson } from '@opentelemetry/exporter-metrics-otlp-http';
import { OTLPMetricExporter as MetricsProto } from '@opentelemetry/exporter-metrics-otlp-proto';
import { OTLPTraceExporter as TracesJson } from '@opentelemetry/exporter-trace-otlp-http';
import { OTLPTraceExporter as TracesProto } from '@opentelemetry/exporter-trace-otlp-proto';
import { resourceFromAttributes } from '@opentelemetry/resources';
import { BatchLogRecordProcessor, LoggerProvider } from '@opentelemetry/sdk-logs';
import { MeterProvider, PeriodicExportingMetricReader } from '@opentelemetry/sdk-metrics';
import { BatchSpanProcessor, TracerProvider } from '@opentelemetry/sdk-trace';

const [base, encoding] = process.argv.slice(2);
const token = process.env.OTLP_TOKEN;
if (!base || !['proto', 'json'].includes(encoding) || !token) {
  console.error('usage: OTLP_TOKEN=... node send.mjs <base url> <proto|json>');
  process.exit(2);
}

const failures = [];
// Records the outcome of every export, which the SDK would only log.
function watched(exporter, signal) {
  const original = exporter.export.bind(exporter);
  exporter.export = (items, done) =>
    original(items, (result) => {
      if (result.code !== 0) failures.push(`${signal}: ${result.error?.message ?? 'export failed'}`);
      done(result);
    });
  return exporter;
}

const options = (path) => ({ url: `${base}${path}`, headers: { Authorization: `Bearer ${token}` } });
const proto = encoding === 'proto';
const resource = resourceFromAttributes({ 'service.name': 'otel-js', 'host.name': 'ignored' });

// One request per signal: the batch processors send everything at shutdown.

// Spans: fixed times, so the rows' timestamps and durations are known.
const traceExporter = watched(new (proto ? TracesProto : TracesJson)(options('/v1/traces')), 'traces');
const tracerProvider = new TracerProvider({ resource, spanProcessors: [new BatchSpanProcessor({ exporter: traceExporter })] });
const tracer = tracerProvider.getTracer('belmorix-test');
tracer
  .startSpan('compile', {
    startTime: [1_000, 0],
    attributes: { session_id: 's-42', files: 7, ratio: 0.5, cached: false, tags: ['a', 'b'] },
  })
  .end([1_000, 2_500_000]);
tracer.startSpan('link', { startTime: [1_001, 0], attributes: { session_id: 9, span_name: 'renamed' } }).end([1_001, 400_000]);
await tracerProvider.shutdown();

// Metrics: an integer sum, a double gauge and a histogram, read once at shutdown.
const metricExporter = watched(new (proto ? MetricsProto : MetricsJson)(options('/v1/metrics')), 'metrics');
const meterProvider = new MeterProvider({
  resource,
  readers: [new PeriodicExportingMetricReader({ exporter: metricExporter, exportIntervalMillis: 3_600_000 })],
});
const meter = meterProvider.getMeter('belmorix-test');
meter.createCounter('requests', { valueType: ValueType.INT }).add(3, { route: '/x', session_id: 's-42' });
meter.createObservableGauge('temperature').addCallback((r) => r.observe(21.5, { room: 'lab' }));
const latency = meter.createHistogram('latency', { advice: { explicitBucketBoundaries: [2, 10] } });
for (const v of [1, 4, 5]) latency.record(v);
await meterProvider.shutdown();

// Logs: severity by number and by text, an observed time standing in for a missing time.
const logExporter = watched(new (proto ? LogsProto : LogsJson)(options('/v1/logs')), 'logs');
const loggerProvider = new LoggerProvider({ resource, processors: [new BatchLogRecordProcessor({ exporter: logExporter })] });
const logger = loggerProvider.getLogger('belmorix-test');
logger.emit({ severityNumber: 9, body: 'hello', timestamp: [2_000, 0], attributes: { session_id: 's-42' } });
logger.emit({ severityNumber: 17, severityText: 'oops', body: 12, timestamp: [2_001, 0], observedTimestamp: [2_002, 0] });
await loggerProvider.shutdown();

if (failures.length > 0) {
  console.error(failures.join('\n'));
  process.exit(1);
}

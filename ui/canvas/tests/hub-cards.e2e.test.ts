// The pulse, metrics and events cards and the hub link widget in Chromium against the canvas
// program and the real hub in one home: the widget imports the hub's client_config.json, an event
// the hub held before the link, events posted to the hub and spans sent by the OpenTelemetry
// exporter fill the cards, and the rows of the default board's events card and of one added from
// the toolbar are drawn where a person sees them; DELETE /events empties the cards, the vault's own
// metric reports fill the metrics card's vault section, and the widget disconnects.
import { createRequire } from 'node:module';
import { dirname, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { launchApp, type RunningApp } from '@belmorix/testing';
import { Canvas, expectSeen, cardFrame as frame } from './e2e/canvasPage.ts';
import { hubCall, startHub, type Hub } from './e2e/pellmoor.ts';

const here = dirname(fileURLToPath(import.meta.url));
const screenshots = process.env.CANVAS_SCREENSHOTS ?? resolve(here, '../../../build/ui-canvas-screenshots');

const board = {
  version: 1,
  cards: [
    { id: 'h1', type: 'gwk-pulse', x: 0, y: 0, width: 760, height: 320, name: 'gwk pulse', projectId: '', ...frame },
    { id: 'h2', type: 'gwk-metrics', x: 780, y: 0, width: 180, height: 620, name: 'gwk metrics', projectId: '', ...frame },
    // The default board's events card, at its size.
    { id: 'preset-1010', type: 'gwk-events', x: 980, y: 0, width: 360, height: 280, name: 'events', projectId: '', ...frame },
  ],
  wires: [],
  canvasView: { panX: 70, panY: 60, scale: 0.95 },
  projects: [],
  focusedId: '',
};

const events = 'preset-1010';

let canvas: Canvas;
let hub: Hub;
let vault: RunningApp | undefined;
let page: Page;

beforeAll(async () => {
  canvas = await Canvas.open({ shell: '/bin/sh', board });
  page = canvas.page;
  // The hub comes after the canvas, so the canvas starts unlinked and the widget makes the link.
  hub = await startHub(canvas);
  // Stored at the hub before the canvas links, in the canvas's own session: it comes with the
  // store's first poll.
  await postEvent({ source_app: 'Tessaly', session_id: 'canvas-session', hook_event_type: 'SessionStart' });
  await page.goto(canvas.address);
  await card(events).waitFor();
});

afterAll(async () => {
  await vault?.close();
  await hub?.app.close();
  await canvas?.close();
});

const card = (id: string) => page.locator(`[data-card-id="${id}"]`);
const hubButton = () => page.getByRole('button', { name: 'Hub link' });
const eventsEmpty = () => card(events).locator('.events-empty').textContent();
const eventTypes = () => card(events).locator('.event-type').allTextContents();
const metricsSections = () => card('h2').locator('[data-section]').evaluateAll((s) => s.map((e) => e.getAttribute('data-section')));
const metricsRow = (section: string, row: string) =>
  card('h2').locator(`[data-section="${section}"] [data-row="${row}"]`).evaluate((r) => [r.querySelector('.metrics-value')?.textContent, r.querySelector('.metrics-sub')?.textContent ?? null]);
const dotState = (id: string) => card(id).locator('.hub-dot').getAttribute('title');

async function postEvent(event: Record<string, unknown>) {
  const answer = await hubCall(hub.link, 'POST', '/events', { timestamp: Date.now(), payload: {}, ...event });
  expect(answer.status, JSON.stringify(answer.body)).toBe(200);
}

// Spans of the dictation application sent through the OpenTelemetry SDK and its HTTP exporter,
// started now so that they fall inside the pulse card's window.
async function sendSpans(): Promise<void> {
  const otel = createRequire(resolve(here, '../../../tests/otel/package.json'));
  const load = (name: string) => import(pathToFileURL(otel.resolve(name)).href);
  const [{ OTLPTraceExporter }, { resourceFromAttributes }, { BatchSpanProcessor, TracerProvider }] = await Promise.all([
    load('@opentelemetry/exporter-trace-otlp-http'),
    load('@opentelemetry/resources'),
    load('@opentelemetry/sdk-trace'),
  ]);
  const failures: string[] = [];
  const exporter = new OTLPTraceExporter({
    url: `https://127.0.0.1:${hub.link.ports.otlp ?? 4318}/v1/traces`,
    headers: { Authorization: `Bearer ${hub.link.token}` },
    httpAgentOptions: { ca: hub.link.cert_pem, checkServerIdentity: () => undefined },
  });
  const original = exporter.export.bind(exporter);
  exporter.export = (spans: unknown, done: (r: { code: number; error?: Error }) => void) =>
    original(spans, (r: { code: number; error?: Error }) => {
      if (r.code !== 0) failures.push(r.error?.message ?? 'export failed');
      done(r);
    });
  const provider = new TracerProvider({
    resource: resourceFromAttributes({ 'service.name': 'murmelle' }),
    spanProcessors: [new BatchSpanProcessor({ exporter })],
  });
  const tracer = provider.getTracer('hub-cards-test');
  const start = Date.now();
  for (const [words, provider_] of [[12, 'local'], [30, 'local'], [5, 'cloud']] as const) {
    tracer
      .startSpan('murmelle.dictation.complete', { startTime: start, attributes: { session_id: 'dictation-1', word_count: words, speech_provider: provider_ } })
      .end(start + 1500);
  }
  await provider.shutdown();
  expect(failures).toEqual([]);
}

it('starts unlinked: the widget is red, the cards show no connection and no data', async () => {
  await expect.poll(() => hubButton().getAttribute('title')).toBe('Hub: disconnected — click to configure');
  expect(await eventsEmpty()).toBe('📡no connection');
  expect(await card('h2').locator('.metrics-empty').textContent()).toBe('📊no dataconnect Graphwick to see metrics');
  expect(await card('h1').locator('.pulse').getAttribute('data-lanes')).toBe('0');
  expect(await dotState('h1')).toBe('Disconnected');
  expect(await card('h1').locator('.card-title').textContent()).toBe('Graphwick');
});

it("imports the hub's client_config.json from the widget's panel and links to the hub", async () => {
  await hubButton().click();
  const panel = page.getByRole('dialog', { name: 'Pellmoor' });
  expect(await panel.textContent()).toContain('Disconnected');
  await panel.locator('input[type=file]').setInputFiles(hub.configFile);
  await expect.poll(() => hubButton().getAttribute('title')).not.toBe('Hub: disconnected — click to configure');
  const host = (await canvas.invoke('hub_host', {})) as string;
  expect(host).toContain(hub.link.host);
  expect(await hubButton().getAttribute('title')).toBe(`Hub: ${host}`);
  expect(await panel.textContent()).toContain(`Connected · ${host}`);
  expect(await panel.getByRole('button', { name: 'Disconnect' }).count()).toBe(1);
  await page.mouse.click(600, 700);
  expect(await panel.count()).toBe(0);
  // The link's own announcement arrives through the relay or the next poll.
  await expect.poll(() => eventTypes(), { timeout: 8000 }).toContain('tessaly.hub.connected');
  await expect.poll(() => dotState(events)).toBe('Connected');
});

it('fills the pulse, metrics and events cards from events posted to the hub and spans from the exporter', async () => {
  await postEvent({ source_app: 'claude-code', session_id: 'lead-session-1', hook_event_type: 'PreToolUse', payload: { tool: 'Bash' }, model_name: 'claude-sonnet-4-5' });
  await postEvent({ source_app: 'claude-code', session_id: 'lead-session-1', hook_event_type: 'PostToolUse', payload: { tool: 'Bash', duration_ms: 1234 } });
  await postEvent({
    source_app: 'claude-code',
    session_id: 'lead-session-1',
    hook_event_type: 'PostToolUseFailure',
    payload: { tool: 'Edit', error_type: 'EditError', error_message: 'old_string not found' },
    agent_id: 'agent-helper-7',
    agent_type: 'helper',
  });
  await postEvent({ source_app: 'claude-code', session_id: 'lead-session-1', hook_event_type: 'Stop', payload: { response_time_ms: 2000 } });
  await sendSpans();

  await expect.poll(() => eventTypes(), { timeout: 8000 }).toEqual(expect.arrayContaining(['PreToolUse', 'PostToolUse', 'PostToolUseFailure', 'Stop', 'otlp.span']));
  const failure = card(events).locator('.event-row[data-type="PostToolUseFailure"]');
  expect(await failure.locator('.event-error').textContent()).toBe('PostToolUseFailure EditErrorold_string not found');
  expect(await card(events).locator('.event-row[data-type="PreToolUse"] .event-model').textContent()).toBe('sonnet-4');
  expect(await card(events).locator('.event-row[data-type="PostToolUse"] .event-chip').allTextContents()).toEqual(['1.23s', '✓']);

  // The search in the title bar narrows the list, ignoring case.
  await card(events).getByPlaceholder('search…').fill('EDIT');
  await expect.poll(() => eventTypes()).toEqual(['PostToolUseFailure']);
  await card(events).getByPlaceholder('search…').fill('');

  await expect.poll(() => metricsSections()).toEqual(['Claude Code', 'Murmelle']);
  expect(await metricsRow('Claude Code', 'Tools Used')).toEqual(['2', 'calls']);
  expect(await metricsRow('Claude Code', 'Error Rate')).toEqual(['50.0%', '1 errors']);
  expect(await metricsRow('Claude Code', 'Avg Latency')).toEqual(['2.0s', 'per response']);
  expect(await metricsRow('Murmelle', 'Dictations')).toEqual(['3', '47 words']);
  expect(await metricsRow('Murmelle', 'Avg Duration')).toEqual(['1.5s', 'per dictation']);
  expect(await metricsRow('Murmelle', 'Provider')).toEqual(['local', null]);

  // Four lanes: the canvas's own session (its link announcement), the lead session, its helper
  // agent, and the dictation spans' session.
  const pulse = card('h1').locator('.pulse');
  await expect.poll(() => pulse.getAttribute('data-lanes')).toBe('4');
  expect(await card('h1').locator('canvas').evaluate((c) => (c as HTMLCanvasElement).style.height)).toBe(`${8 + 4 * 32 - 4 + 24 + 8 + 80 + 24}px`);
  expect(await card('h1').locator('.pulse-chip').allTextContents()).toEqual(expect.arrayContaining(['🔧 PreToolUse', '❌ PostToolUseFailure', '📌 otlp.span']));
  // The lead session's dots sit at the right end of the second lane; the board is at 95 %.
  const box = (await card('h1').locator('canvas').boundingBox())!;
  await page.mouse.move(box.x + box.width - 24 * 0.95, box.y + (8 + 32 + 14) * 0.95);
  await expect.poll(() => card('h1').locator('.pulse-tooltip').textContent()).toMatch(/ (PreToolUse|PostToolUse|Stop)( → Bash)? • lead-ses:parent \(\d+s ago\)$/);
  await page.mouse.move(box.x + 200, box.y + box.height + 40);
  expect(await card('h1').locator('.pulse-tooltip').count()).toBe(0);
  await canvas.page.screenshot({ path: resolve(screenshots, 'hub-cards.png') });
});

it("draws every events card's rows where a person sees them: the default board's and one from the toolbar", async () => {
  await page.getByRole('button', { name: 'GWK Events', exact: true }).click();
  const added = card('p1');
  await added.waitFor();
  // Newest first: the spans and the posted events came live, the link's announcement and the
  // event the hub held before the link with a poll.
  const newestFirst = ['otlp.span', 'otlp.span', 'otlp.span', 'Stop', 'PostToolUseFailure', 'PostToolUse', 'PreToolUse', 'tessaly.hub.connected', 'SessionStart'];
  for (const id of [events, 'p1']) {
    const list = card(id).locator('.events-list');
    const rows = list.locator('.event-row');
    await expect.poll(() => rows.count(), { timeout: 8000 }).toBe(newestFirst.length);
    expect(await card(id).locator('.events-count').innerText()).toBe(String(newestFirst.length));
    await expectSeen(list, card(id).locator('.card-body'));
    expect((await list.boundingBox())!.height).toBeGreaterThan(200);
    // As many rows as the card has room for are drawn, each read on screen as the type it shows.
    for (const [i, type] of newestFirst.slice(0, 4).entries()) {
      await expectSeen(rows.nth(i), list);
      expect(await rows.nth(i).locator('.event-type').innerText()).toBe(type);
    }
    const stored = list.locator('.event-row[data-type="SessionStart"]');
    await stored.scrollIntoViewIfNeeded();
    await expectSeen(stored, list);
    expect(await stored.innerText()).toMatch(/SessionStart\s*\d\d:\d\d:\d\d\s*Tessaly\s*canvas-s/);
  }
  await canvas.page.screenshot({ path: resolve(screenshots, 'events-cards.png') });
  await added.getByRole('button', { name: 'Close' }).click();
});

it('shows the figures of the store on the backs', async () => {
  const backFigures = (id: string) => card(id).locator('.card-back .hub-back-figure').allTextContents();
  for (const id of ['h1', 'h2', events]) await card(id).locator('.card-front').getByRole('button', { name: 'Flip card' }).click();
  // Nine events (the one held before the link, the link's announcement, four posted, three spans)
  // of three sessions and three applications; the helper agent makes the fourth lane.
  await expect.poll(() => backFigures(events)).toEqual(['TOTAL9', 'ERRORS1', 'SESSIONS3', 'APPS3']);
  expect(await backFigures('h1')).toEqual(['EVT9', 'AGT4', 'WIN3m']);
  expect(await backFigures('h2')).toEqual(['TOTAL$0.00', 'SAVINGS$0.00', 'SESSIONS3', 'ERRORS50.0%']);
  for (const id of ['h1', 'h2', events]) await card(id).locator('.card-back').getByRole('button', { name: 'Flip card' }).click();
});

it('empties every card when the hub is told DELETE /events', async () => {
  expect((await hubCall(hub.link, 'DELETE', '/events')).status).toBe(200);
  await expect.poll(() => eventsEmpty()).toBe('📡waiting for events…');
  await expect.poll(() => card('h2').locator('.metrics-empty').count()).toBe(1);
  await expect.poll(() => card('h1').locator('.pulse').getAttribute('data-events')).toBe('0');
});

it("shows the vault's own metric reports in the metrics card's vault section", async () => {
  const exe = process.env.LOCKMERE;
  if (!exe) throw new Error('LOCKMERE must name the lockmere executable');
  vault = await launchApp(exe, [], { ...canvas.env, LOCKMERE_EXPORT_INTERVAL_MS: '300', LOCKMERE_STATUS_INTERVAL_MS: '300' });
  await expect.poll(() => metricsSections(), { timeout: 12000 }).toContain('Hoardwell');
  expect(await card('h2').locator('[data-section="Hoardwell"] .metrics-status').textContent()).toBe('● online');
  expect(await metricsRow('Hoardwell', 'Vault')).toEqual(['locked', 'locked']);
  expect(await metricsRow('Hoardwell', 'Total')).toEqual(['0', null]);
});

it('disconnects from the panel: the widget turns red and the cards lose their connection', async () => {
  await hubButton().click();
  await page.getByRole('button', { name: 'Disconnect' }).click();
  // The panel closes once the back end has answered.
  await expect.poll(() => page.getByRole('dialog', { name: 'Pellmoor' }).count()).toBe(0);
  expect(await hubButton().getAttribute('title')).toBe('Hub: disconnected — click to configure');
  expect(await canvas.invoke('hub_ping', {})).toBe(false);
  await expect.poll(() => dotState('h2'), { timeout: 8000 }).toBe('Disconnected');
  expect(canvas.consoleLines.filter((l) => /Uncaught|TypeError/.test(l))).toEqual([]);
});

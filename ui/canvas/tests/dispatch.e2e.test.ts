// The dispatch card, the pixel office and the Gitea board in Chromium against the canvas program
// and the real hub in one home, with stand-ins for Gitea and the VM manager behind the hub: worker
// heartbeats, tasks and the workers' hub events reach the cards through the canvas's relay,
// approvals land in the hub's store as decisions, goals are submitted and completed, machines are
// spawned and killed, and a repository's issues sort into columns and reload on a webhook.
import { spawn, type ChildProcess } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, expect, it } from 'vitest';
import type { RunningApp } from '@belmorix/testing';
import { Canvas, cardFrame as frame } from './e2e/canvasPage.ts';
import { hubCall, startHub, type HubLink } from './e2e/pellmoor.ts';

const here = dirname(fileURLToPath(import.meta.url));
const peerScript = resolve(here, '../../../tests/fakes/outside_peers.py');
const screenshots = process.env.CANVAS_SCREENSHOTS ?? resolve(here, '../../../build/ui-canvas-screenshots');

const board = {
  version: 1,
  cards: [
    { id: 'd1', type: 'drovel', x: 0, y: 0, width: 360, height: 560, name: 'drovel', projectId: '', ...frame },
    { id: 'p1', type: 'pixel-agents', x: 380, y: 0, width: 500, height: 360, name: 'Pixel Agents', projectId: '', ...frame },
    { id: 'k1', type: 'kanban-board', x: 380, y: 380, width: 800, height: 380, name: 'Drovel Board', projectId: '', ...frame },
  ],
  wires: [],
  canvasView: { panX: 70, panY: 60, scale: 1 },
  projects: [],
  focusedId: 'd1',
};

interface Peer {
  url: string;
  child: ChildProcess;
}

// One stand-in started on a port of its own, once it says which.
function startPeer(kind: 'gitea' | 'vms'): Promise<Peer> {
  const child = spawn('/usr/bin/python3', [peerScript, kind], { stdio: ['ignore', 'pipe', 'inherit'], detached: true });
  return new Promise((done, fail) => {
    child.once('exit', (code) => fail(new Error(`the ${kind} stand-in ended (${code})`)));
    createInterface({ input: child.stdout! }).once('line', (line) => {
      const port = /^port (\d+)$/.exec(line)?.[1];
      if (port) done({ url: `http://127.0.0.1:${port}`, child });
      else fail(new Error(`the ${kind} stand-in said ${line}`));
    });
  });
}

async function peerCall(peer: Peer, method: string, path: string, body?: unknown): Promise<unknown> {
  const answer = await fetch(peer.url + path, { method, body: body === undefined ? undefined : JSON.stringify(body) });
  expect(answer.status).toBe(200);
  return answer.json();
}

interface Recorded {
  method: string;
  path: string;
  query: string;
  authorization: string | null;
  body: string;
}
const received = (peer: Peer) => peerCall(peer, 'GET', '/_fake/requests') as Promise<Recorded[]>;

let canvas: Canvas;
let hub: RunningApp;
let link: HubLink;
let gitea: Peer;
let vms: Peer;
let page: Page;

async function hubOk(method: string, path: string, body?: unknown): Promise<unknown> {
  const { status, body: json } = await hubCall(link, method, path, body);
  expect(status, `${method} ${path}: ${JSON.stringify(json)}`).toBe(200);
  return json;
}

interface StoredEvent {
  id: number;
  hook_event_type: string;
  payload: Record<string, unknown>;
  agent_id?: string;
  agent_type?: string;
}
const recent = async () => (await hubOk('GET', '/events/recent?limit=300')) as StoredEvent[];
const postEvent = (hook_event_type: string, payload: Record<string, unknown>) =>
  hubOk('POST', '/events', { source_app: 'drovel-worker', session_id: 'worker-session', hook_event_type, payload });
const heartbeat = (vm_id: string, role: string, status: string, task_id?: string) =>
  hubOk('POST', '/drovel/workers/heartbeat', { vm_id, role, host: '10.0.0.9', status, ...(task_id ? { task_id } : {}) });

const issues = [
  { id: 11, number: 1, title: 'Fix the login', labels: [{ name: 'Done' }, { name: 'todo' }], assignees: [{ login: 'alice' }], html_url: 'http://gitea.test/acme/widgets/issues/1', created_at: '2026-01-01T00:00:00Z' },
  { id: 12, number: 2, title: 'Parser rewrite', labels: [{ name: 'In-Progress' }], assignees: [], pull_request: { merged: false }, html_url: 'http://gitea.test/acme/widgets/pulls/2', created_at: '2026-01-02T00:00:00Z' },
  { id: 13, number: 3, title: 'Unlabelled idea', labels: [], assignees: [], html_url: 'http://gitea.test/acme/widgets/issues/3', created_at: '2026-01-03T00:00:00Z' },
  { id: 14, number: 4, title: 'Waiting on upstream', labels: [{ name: 'blocked' }], assignees: [{ login: 'bob' }], html_url: 'http://gitea.test/acme/widgets/issues/4', created_at: '2026-01-04T00:00:00Z' },
];

beforeAll(async () => {
  [gitea, vms] = await Promise.all([startPeer('gitea'), startPeer('vms')]);
  canvas = await Canvas.open({ shell: '/bin/sh', board, console: /DrovelCard/ });
  page = canvas.page;
  // The hub in the canvas's home, where the canvas's link finds the hub's client description.
  ({ app: hub, link } = await startHub(canvas));

  await hubOk('POST', '/gitea/configure', { url: gitea.url, token: 'gitea-secret-token', org: 'acme' });
  await hubOk('POST', '/drovel/configure', { url: vms.url });
  await peerCall(gitea, 'PUT', '/_fake/repos/acme', [{ id: 1, name: 'widgets' }, { id: 2, name: 'gadgets' }]);
  await peerCall(gitea, 'PUT', '/_fake/issues/acme/widgets', issues);
  // A task the card finds in its first poll, whose progress then shows that live events arrive.
  await hubOk('POST', '/drovel/tasks', { task_id: 'warm-up', title: 'Warm up', role: 'worker', vm_id: 'vm-w1', payload: {} });
  await hubOk('PATCH', '/drovel/tasks/warm-up', { status: 'in_progress', payload: {} });
  // The link is made once the page can call; the cards then start again on a linked hub.
  await page.goto(canvas.address);
  await canvas.invoke('hub_reimport', {});
  await page.goto('about:blank');
  await page.goto(canvas.address);
  await card('d1').getByText('Warm up').waitFor();
  // The relay connects on its own time: a progress report is sent again until one arrives.
  for (let n = 0; ; ++n) {
    await postEvent('task.progress', { task_id: 'warm-up', message: `ping ${n}` });
    const seen = await card('d1')
      .locator('.drovel-task-progress')
      .filter({ hasText: /^ping \d+$/ })
      .waitFor({ timeout: 500 })
      .then(() => true, () => false);
    if (seen) break;
    if (n > 40) throw new Error('no live hub event reached the dispatch card');
  }
});

afterAll(async () => {
  try {
    await canvas?.close();
  } finally {
    await hub?.close();
    for (const peer of [gitea, vms]) if (peer?.child.pid) process.kill(-peer.child.pid, 'SIGTERM');
  }
});

const card = (id: string) => page.locator(`[data-card-id="${id}"]`);
const front = (id: string) => card(id).locator('.card-front');
const back = (id: string) => card(id).locator('.card-back');
const texts = (id: string, selector: string) => front(id).locator(selector).allTextContents();

it('follows worker heartbeats in the pool, its title bar and the office', async () => {
  await heartbeat('vm-q1', 'queen', 'idle');
  await heartbeat('vm-s1', 'scout', 'offline');
  await heartbeat('vm-w1', 'worker', 'busy', 'warm-up-task');
  await heartbeat('vm-w2', 'worker', 'idle');
  await heartbeat('vm-x1', 'painter', 'idle');
  await expect.poll(() => front('d1').locator('.card-extra').textContent()).toBe('1 busy');
  await expect.poll(() => texts('d1', '.drovel-group')).toEqual(['♛queen1/1', '⚙worker1/21 busy', '◎scout0/1']);
  // The pool opens on its header to one row per worker, the painter included.
  await front('d1').getByText(/Pool \(5\)/).click();
  await expect.poll(() => front('d1').locator('.drovel-worker').count()).toBe(5);
  expect(await front('d1').locator('.drovel-worker').filter({ hasText: 'vm-w1' }).textContent()).toMatch(/^⚙ vm-w1warm-up-/);

  // Workers bound in vm_id order: the queen at desk 0, the painter at 4; desk 5 keeps no screen colour.
  // At the top speed the busy figure reaches its desk in a quarter of the frames, which a loaded
  // machine draws slowly.
  await front('p1').getByRole('button', { name: '4×' }).click();
  await expect.poll(() => front('p1').locator('.pixel-status').textContent()).toBe('● live · 1 typing');
  const screen = (desk: number) =>
    page.evaluate((at) => {
      const g = document.querySelector<HTMLCanvasElement>('[data-card-id="p1"] canvas')!.getContext('2d')!;
      return [...g.getImageData(at.x, at.y, 1, 1).data.slice(0, 3)];
    }, { x: [3, 9, 15, 3, 9, 15][desk] * 24 + 10, y: [2, 2, 2, 7, 7, 7][desk] * 24 + 7 });
  const busy = await screen(2);
  expect(busy[1]).toBeGreaterThan(100);
  const [offline, idle, none] = [await screen(1), await screen(0), await screen(5)];
  expect(offline[0]).toBeGreaterThan(offline[1] + 20);
  expect(idle[0]).toBeGreaterThan(idle[2] + 30);
  expect(none).toEqual([0x25, 0x30, 0x60]);
  // Bound figures leave no unbound count to change.
  expect(await front('p1').getByRole('button', { name: 'more agents' }).count()).toBe(0);
});

it('lists tasks as they are created and updated, with their progress', async () => {
  await hubOk('POST', '/drovel/tasks', { task_id: 't-parse', title: 'Build the parser', role: 'worker', vm_id: 'vm-w2', payload: {} });
  const row = front('d1').locator('.drovel-task').filter({ hasText: 'Build the parser' });
  await expect.poll(() => row.locator('.drovel-task-status').textContent()).toBe('CREATED');
  await hubOk('PATCH', '/drovel/tasks/t-parse', { status: 'in_progress', payload: {} });
  await expect.poll(() => row.locator('.drovel-task-status').textContent()).toBe('IN_PROGRESS');
  await postEvent('task.progress', { task_id: 't-parse', vm_id: 'vm-w2', progress: 'lexer done' });
  await expect.poll(() => row.locator('.drovel-task-progress').textContent()).toBe('lexer done');
  await hubOk('PATCH', '/drovel/tasks/t-parse', { status: 'merged', payload: {} });
  await expect.poll(() => front('d1').locator('.drovel-done .drovel-task-title').allTextContents()).toContain('Build the parser');
  expect(await front('d1').locator('h3', { hasText: 'Active Tasks' }).textContent()).toBe('Active Tasks (1)');
});

it('answers approval requests, and the hub stores each decision', async () => {
  await postEvent('hitl.requested', { task_id: 't-merge', title: 'Merge the parser?', vm_id: 'vm-g1', message: 'diff ready' });
  await postEvent('hitl.requested', { task_id: 't-drop', vm_id: 'vm-g1' });
  const approvals = front('d1').locator('.drovel-approval');
  await expect.poll(() => approvals.count()).toBe(2);
  expect(await front('d1').locator('h3', { hasText: 'Awaiting Approval' }).textContent()).toBe('⚠ Awaiting Approval (2)');
  const merge = approvals.filter({ hasText: 'Merge the parser?' });
  expect(await merge.locator('.drovel-approval-vm').textContent()).toBe('⚔ vm-g1');
  expect(await merge.locator('.drovel-approval-message').textContent()).toBe('diff ready');

  await merge.getByRole('button', { name: 'Approve' }).click();
  await expect.poll(() => approvals.count()).toBe(1);
  const drop = approvals.filter({ hasText: 't-drop' });
  await drop.getByRole('button', { name: 'Reject' }).click();
  await drop.getByPlaceholder('Reason (optional)').fill('needs tests');
  await drop.getByPlaceholder('Reason (optional)').press('Enter');
  await expect.poll(() => approvals.count()).toBe(0);

  const decisions = (await recent())
    .filter((e) => e.hook_event_type === 'hitl.requested')
    .map((e) => [e.payload.task_id, e.agent_id, e.agent_type]);
  expect(decisions).toEqual([
    ['t-merge', 'approved', 'hitl_response'],
    ['t-drop', 'denied: needs tests', 'hitl_response'],
  ]);
});

it('submits a goal with Enter and marks it done when the hub reports it complete', async () => {
  const field = front('d1').getByPlaceholder('Describe a goal for the Queen…');
  await field.fill('   ');
  await field.press('Enter');
  await field.fill('Ship the parser');
  await field.press('Shift+Enter');
  expect(await front('d1').locator('.drovel-goal-row').count()).toBe(0);
  await field.fill('Ship the parser');
  await field.press('Enter');
  await expect.poll(() => front('d1').locator('.drovel-notice').textContent()).toBe('Submitted ✓');
  expect(await field.inputValue()).toBe('');
  const submitted = (await recent()).filter((e) => e.hook_event_type === 'goal.submitted');
  expect(submitted.map((e) => [e.payload.goal, (e.payload.payload as Record<string, unknown>).source])).toEqual([
    ['Ship the parser', 'Tessaly'],
  ]);
  const row = front('d1').locator('.drovel-goal-row');
  expect(await row.locator('.drovel-goal-mark').textContent()).toBe('…');
  await postEvent('goal.complete', { goal_id: 'some-other-goal' });
  await postEvent('goal.complete', { goal_id: submitted[0].payload.goal_id });
  await expect.poll(() => row.locator('.drovel-goal-mark').textContent()).toBe('✓');
  mkdirSync(screenshots, { recursive: true });
  await page.screenshot({ path: join(screenshots, 'dispatch-cards.png') });
});

it('spawns and kills worker machines from the back, through the hub to the VM manager', async () => {
  await front('d1').getByRole('button', { name: 'Flip card' }).click();
  await expect.poll(() => back('d1').getByText('No VMs running').count()).toBe(1);
  await back('d1').getByTitle('Spawn scout').click();
  const row = back('d1').locator('.drovel-vm');
  await expect.poll(() => row.locator('.drovel-vm-id').allTextContents()).toEqual(['vm-scout-000']);
  expect(await row.locator('.drovel-vm-ip').textContent()).toBe('10.0.0.1');
  await row.getByRole('button', { name: 'kill' }).click();
  await expect.poll(() => back('d1').getByText('No VMs running').count()).toBe(1);
  const got = (await received(vms)).filter((r) => r.method !== 'GET').map((r) => [r.method, r.path, r.body]);
  expect(got).toEqual([
    ['POST', '/api/vms', '{"role":"scout"}'],
    ['DELETE', '/api/vms/vm-scout-0001', ''],
  ]);
  await back('d1').getByRole('button', { name: 'Flip card' }).click();
});

it('sorts the first repository’s issues into columns, and reloads them on a webhook delivery', async () => {
  const columns = () =>
    front('k1')
      .locator('.gitea-column')
      .evaluateAll((cols) => cols.map((c) => [...c.querySelectorAll('.gitea-issue-number')].map((n) => n.textContent)));
  await expect.poll(columns).toEqual([['#1', '#3'], ['#2'], [], ['#4']]);
  expect(await front('k1').getByRole('combobox', { name: 'Repository' }).inputValue()).toBe('widgets');
  expect(await front('k1').getByRole('link', { name: 'PR' }).getAttribute('href')).toBe('http://gitea.test/acme/widgets/pulls/2');
  expect(await front('k1').locator('.gitea-chip').allTextContents()).toEqual(['alice', 'bob']);
  const asked = (await received(gitea)).filter((r) => r.path.endsWith('/issues'));
  expect(asked[0]).toMatchObject({ path: '/api/v1/repos/acme/widgets/issues', authorization: 'token gitea-secret-token' });

  await peerCall(gitea, 'PUT', '/_fake/issues/acme/widgets', [...issues.slice(0, 3), { ...issues[3], labels: [{ name: 'done' }] }]);
  const delivery = { action: 'label_updated', issue: { number: 4, labels: [{ name: 'done' }] }, repository: { name: 'widgets' } };
  expect((await hubCall(link, 'POST', '/webhooks/gitea', delivery)).status).toBe(200);
  await expect.poll(columns).toEqual([['#1', '#3'], ['#2'], ['#4'], []]);

  await peerCall(gitea, 'PUT', '/_fake/issues/acme/gadgets', [{ ...issues[2], id: 99, number: 9 }]);
  await front('k1').getByRole('combobox', { name: 'Repository' }).selectOption('gadgets');
  await expect.poll(columns).toEqual([['#9'], [], [], []]);
});

it('shows the hub’s Gitea settings on the back, the token kept on the hub', async () => {
  await front('k1').getByRole('button', { name: 'Flip card' }).click();
  await expect.poll(() => back('k1').locator('.gitea-settings dd').allTextContents()).toEqual([
    gitea.url,
    'acme',
    '••••••••  (stored on Pellmoor)',
  ]);
  expect(await back('k1').textContent()).not.toContain('gitea-secret-token');
  expect(canvas.consoleLines).toEqual([]);
});

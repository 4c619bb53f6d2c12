// The vault program started headless in a private network namespace (its health server takes a
// fixed port), on a home of its own with no vault yet, and its page in Chromium: a vault is made
// with its recovery phrase, locked, unlocked with a wrong and then the right password, opened
// again from the phrase alone and, once moved away from, found again where it was. A screenshot of
// each screen is left for people to look at. Then secrets are added, found, shown and read by an
// agent through lockmere-mcp, and an agent application is connected from the Connect modal, with
// the hub beside the vault in the same home.
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { launchApp, openBrowser, type Browser, type RunningApp } from '@belmorix/testing';

const password = 'correct horse battery';
const here = dirname(fileURLToPath(import.meta.url));
const screenshots = process.env.VAULT_SCREENSHOTS ?? resolve(here, '../../../build/ui-vault-screenshots');

let hub: RunningApp;
let app: RunningApp;
let browser: Browser;
let page: Page;
let address: URL;
const consoleLines: string[] = [];
let phrase = '';

beforeAll(async () => {
  const exe = process.env.LOCKMERE;
  const pellmoor = process.env.PELLMOOR;
  if (!exe || !pellmoor) throw new Error('LOCKMERE and PELLMOOR must name the lockmere and pellmoor executables');
  // The hub first, in the home the vault then shares: the vault reads the hub's client
  // configuration as it starts.
  hub = await launchApp(pellmoor);
  const hubConfig = join(hub.env.XDG_DATA_HOME, 'pellmoor/tls/client_config.json');
  for (let i = 0; i < 200 && !existsSync(hubConfig); ++i) await new Promise((r) => setTimeout(r, 50));
  app = await launchApp(exe, [], hub.env);
  const main = app.windows.find((w) => w.label === 'main');
  if (!main) throw new Error(`no main window in:\n${app.output()}`);
  address = new URL(main.url);
  browser = await openBrowser();
  await browser.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: address.origin });
  page = await browser.context.newPage();
  page.on('console', (m) => consoleLines.push(m.text()));
  page.on('pageerror', (e) => consoleLines.push(e.message));
  await page.setViewportSize({ width: 900, height: 640 });
  await page.goto(main.url);
  mkdirSync(screenshots, { recursive: true });
});

afterAll(async () => {
  await browser?.close();
  await app?.close();
  await hub?.close();
});

const snap = (name: string) => page.screenshot({ path: join(screenshots, `${name}.png`) });
const button = (name: string) => page.getByRole('button', { name, exact: true });
const field = (placeholder: string) => page.getByPlaceholder(placeholder, { exact: true });
const errorLine = () => page.getByRole('alert');

it('greets a home without a vault, finds none in an empty folder, and refuses a relative location before making anything', async () => {
  await expect.poll(() => page.getByText('Welcome to Lockmere').count()).toBe(1);
  expect(await page.title()).toBe('Lockmere');
  await snap('welcome');
  await button('Open Existing Vault').click();
  await field('Vault folder path').fill('~/Nothing');
  await button('Continue').click();
  await expect.poll(() => errorLine().textContent()).toBe('No vault found at that location. Check the path and try again.');
  await snap('open-pick');
  await button('Back').click();
  await button('Create New Vault').click();
  await field('e.g. ~/Documents/Lockmere').fill('Vaults/Mine');
  await button('Next').click();
  expect(await errorLine().textContent()).toMatch(/^The vault location must be a full path/);
  await snap('create-location');
});

it('creates the vault under "~/" and shows its phrase, copied and printed as a sheet', async () => {
  await field('e.g. ~/Documents/Lockmere').fill('~/Vaults/Mine');
  await button('Next').click();
  await field('Master password (min 8 characters)').fill(password);
  await field('Confirm password').fill('correct horse');
  await button('Next').click();
  expect(await errorLine().textContent()).toBe('Passwords do not match');
  await field('Confirm password').fill(password);
  await snap('create-password');
  await button('Next').click();

  await expect.poll(() => page.getByText('Step 3 of 3 — Recovery Phrase').count()).toBe(1);
  const cells = await page.locator('.phrase-grid > div').allTextContents();
  expect(cells).toHaveLength(24);
  const words = cells.map((c, i) => {
    expect(c.startsWith(`${i + 1}.`)).toBe(true);
    return c.slice(`${i + 1}.`.length);
  });
  for (const w of words) expect(w).toMatch(/^[a-z]+$/);
  phrase = words.join(' ');
  await snap('create-phrase');

  await button('Copy to clipboard').click();
  await expect.poll(() => button('✓ Copied').count()).toBe(1);
  await snap('create-phrase-copied');
  expect(await page.evaluate(() => navigator.clipboard.readText())).toBe(phrase);

  await button('Print / Save as PDF').click();
  const sheet = page.frameLocator('iframe.recovery-sheet');
  await expect.poll(() => sheet.locator('h2').textContent()).toBe('Lockmere Recovery Phrase');
  const sheetWords = await sheet.locator('.word').allTextContents();
  expect(sheetWords.map((c, i) => c.slice(`${i + 1}.`.length)).join(' ')).toBe(phrase);
  expect(await sheet.locator('footer').textContent()).toMatch(/^Generated by Lockmere — \S/);

  expect(await button('Complete Setup').isDisabled()).toBe(true);
  await page.getByLabel("I've saved my recovery phrase").check();
  await button('Complete Setup').click();
  await expect.poll(() => button('Lock Vault').count()).toBe(1);
  await snap('unlocked');

  const dir = join(app.home, 'Vaults/Mine');
  expect(existsSync(join(dir, 'vault.ks'))).toBe(true);
  expect(JSON.parse(readFileSync(join(app.home, '.lockmere-prefs.json'), 'utf8'))).toEqual({ vault_path: dir });
});

it('locks, refuses a wrong password with the vault\'s text, and opens with the right one', async () => {
  await button('Lock Vault').click();
  await expect.poll(() => button('Unlock').count()).toBe(1);
  await snap('unlock');
  await field('Master password').fill('not the password');
  await field('Master password').press('Enter');
  await expect.poll(() => errorLine().textContent()).toMatch(/Wrong password/);
  expect(await field('Master password').inputValue()).toBe('not the password');
  await snap('unlock-refused');
  await field('Master password').fill(password);
  await button('Unlock').click();
  await expect.poll(() => button('Lock Vault').count()).toBe(1);
});

it('opens the locked vault from the phrase typed over several lines', async () => {
  await button('Lock Vault').click();
  await button('Restore from recovery phrase').click();
  const words = phrase.split(' ');
  await field('word1 word2 word3 ... word24').fill(`  ${words.slice(0, 12).join('  ')}\n\n${words.slice(12).join(' ')} \n`);
  await snap('restore');
  await button('Restore Vault').click();
  await expect.poll(() => button('Lock Vault').count()).toBe(1);
});

it('opens the vault again from another location, typed from "~/"', async () => {
  // The vault moved away through its command, as a second window of the page would move it.
  const token = new URLSearchParams(address.hash.slice(1)).get('token');
  const moved = await page.evaluate(async (token) => {
    const response = await fetch('/ipc/set_vault_location', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${token}` },
      body: JSON.stringify({ path: '~/Empty' }),
    });
    return response.status;
  }, token);
  expect(moved).toBe(200);
  // A fresh load: going to the same address with only its fragment changed would not reload.
  await page.goto('about:blank');
  await page.goto(address.href);
  await expect.poll(() => page.getByText('Welcome to Lockmere').count()).toBe(1);
  await button('Open Existing Vault').click();
  await field('Vault folder path').fill('~/Vaults/Mine');
  await button('Continue').click();
  await expect.poll(() => button('Unlock').count()).toBe(1);
  await field('Master password').fill(password);
  await field('Master password').press('Enter');
  await expect.poll(() => button('Lock Vault').count()).toBe(1);
  expect(JSON.parse(readFileSync(join(app.home, '.lockmere-prefs.json'), 'utf8'))).toEqual({
    vault_path: join(app.home, 'Vaults/Mine'),
  });
});

// What an agent sees of the vault: lockmere-mcp started by the MCP SDK's own client, as an agent's
// application starts it, in the vault's home. One result per step.
async function agentSession(steps: unknown[]): Promise<{ results: unknown[]; stderr: string }> {
  const client = process.env.MCP_CLIENT_DIR;
  const server = process.env.LOCKMERE_MCP;
  if (!client || !server) throw new Error('MCP_CLIENT_DIR and LOCKMERE_MCP must name the MCP client and lockmere-mcp');
  const child = spawn('node', [join(client, 'run.mjs'), server], { env: { ...process.env, ...app.env } });
  let out = '';
  child.stdout.on('data', (d: Buffer) => (out += d.toString()));
  child.stdin.end(JSON.stringify(steps));
  const code = await new Promise<number | null>((done) => child.on('close', done));
  expect(code).toBe(0);
  return JSON.parse(out);
}
const call = (name: string, args: Record<string, unknown> = {}) => ({ op: 'call', name, arguments: args });
const text = (result: unknown) => (result as { content: { text: string }[] }).content[0].text;

const tile = (label: string) =>
  page.locator('button.tile', { has: page.locator('.tile-label', { hasText: new RegExp(`^${label}$`) }) });
const rows = () => page.locator('.secret-row');

async function addSecret(name: string, kind: string, values: Record<string, string>, aiReadable = false) {
  await page.getByRole('button', { name: 'Add Secret', exact: true }).click();
  await page.locator('#secret-name').fill(name);
  await page.locator('#secret-kind').selectOption(kind);
  for (const [key, value] of Object.entries(values)) await page.locator(`#template-${key}`).fill(value);
  if (aiReadable) await page.getByLabel('Allow AI read access', { exact: true }).check();
  await button('Save').click();
  await expect.poll(() => rows().filter({ hasText: name }).count()).toBe(1);
}

it('adds secrets of several kinds into projects, finds them by search, and reveals and copies a value', async () => {
  await button('+ New Project').click();
  await field('my-project').fill('web');
  await button('Create').click();
  await expect.poll(() => tile('web').count()).toBe(1);

  await addSecret('GitHub', 'Password', { username: 'octocat', password: 'hunter2-github' });
  await tile('web').click();
  await addSecret('Stripe', 'ApiKey', { key: 'sk_live_e2e', service: 'stripe' }, true);
  await addSecret('Deploy host', 'Generic', { value: 'deploy.internal' });
  expect(await rows().count()).toBe(2);  // the project's own
  expect(await tile('web').locator('.tile-count').textContent()).toBe('2');
  await tile('All').click();
  await expect.poll(() => rows().count()).toBe(3);
  await snap('browser');

  await page.getByPlaceholder('Search', { exact: true }).fill('git');
  await expect.poll(() => rows().allTextContents()).toEqual([expect.stringContaining('GitHub')]);
  await rows().first().click();
  await button('Click to load fields').click();
  const password = page.locator('.field-row', { hasText: 'password' });
  await expect.poll(() => password.locator('.field-value').textContent()).toBe('••••••••');
  await password.click();
  await expect.poll(() => password.locator('.field-value').textContent()).toBe('hunter2-github');
  await snap('secret-revealed');
  await password.getByRole('button', { name: 'Copy', exact: true }).click();
  await expect.poll(() => password.getByRole('button', { name: 'Copied', exact: true }).count()).toBe(1);
  expect(await page.evaluate(() => navigator.clipboard.readText())).toBe('hunter2-github');
  await page.getByPlaceholder('Search', { exact: true }).fill('');
});

it('lets an agent read exactly the secrets marked readable by AI, through lockmere-mcp', async () => {
  await rows().filter({ hasText: 'Deploy host' }).click();
  const aiRead = page.getByRole('switch', { name: 'Allow AI read access' });
  expect(await aiRead.getAttribute('aria-checked')).toBe('false');
  await aiRead.click();
  await expect.poll(() => aiRead.getAttribute('aria-checked')).toBe('true');
  await snap('secret-ai-readable');

  const { results } = await agentSession([
    call('get_secret', { name: 'Stripe', field: 'key' }),
    call('get_secret', { name: 'Deploy host' }),
    call('get_secret', { name: 'GitHub' }),
  ]);
  expect(JSON.parse(text(results[0]))).toEqual({ value: 'sk_live_e2e' });
  expect(JSON.parse(text(results[1]))).toEqual({ fields: { value: 'deploy.internal' } });
  expect(text(results[2])).toBe("Error: Secret 'GitHub' is not AI-accessible");
});

it('connects Claude Code from the Connect modal with the hub online, and takes only its own entry out again', async () => {
  // Claude Code counts as installed with its folder; its state file holds the user's own settings.
  mkdirSync(join(app.home, '.claude'), { recursive: true });
  const stateFile = join(app.home, '.claude.json');
  const state = { numStartups: 7, projects: { '/src/app': { allowedTools: ['Bash'] } }, mcpServers: { other: { command: 'x' } } };
  writeFileSync(stateFile, JSON.stringify(state, null, 2));

  await button('Connect to Claude').click();
  const claude = page.locator('.client-row', { hasText: 'Claude Code' });
  await expect.poll(() => claude.locator('.subtitle').textContent()).toBe('Not configured');
  await expect.poll(() => page.locator('.hub-state').textContent()).toBe('online');
  expect(await page.locator('.hub-value').first().textContent()).toMatch(/\S/);
  await claude.getByRole('button', { name: 'Add', exact: true }).click();
  await expect.poll(() => claude.locator('.pill').textContent()).toBe('●Connected');
  expect(await page.locator('.restart-note').textContent()).toMatch(/^Restart your AI tool to pick up the new MCP server/);
  await snap('connect');

  const configured = JSON.parse(readFileSync(stateFile, 'utf8'));
  const launcher = join(app.env.XDG_DATA_HOME, 'com.tindleworks.lockmere/mcp_proxy.py');
  expect(configured.mcpServers.lockmere).toEqual({ args: [launcher], command: expect.any(String), type: 'stdio' });
  expect({ ...configured, mcpServers: { other: configured.mcpServers.other } }).toEqual(state);

  await claude.getByRole('button', { name: 'Remove', exact: true }).click();
  await expect.poll(() => claude.locator('.subtitle').textContent()).toBe('Not configured');
  expect(JSON.parse(readFileSync(stateFile, 'utf8'))).toEqual(state);
  await page.getByRole('button', { name: 'Close', exact: true }).click();
});

it('left the password and the phrase out of the address, the browser storage and the console', async () => {
  expect(page.url()).toBe(`${address.origin}${address.pathname}`);
  const stored = await page.evaluate(() => JSON.stringify([{ ...localStorage }, { ...sessionStorage }]));
  expect(stored).toBe('[{},{}]');
  expect(page.url()).not.toContain('hunter2');
  const firstWord = phrase.split(' ')[0];
  for (const line of consoleLines) {
    expect(line).not.toContain(password);
    expect(line).not.toContain('hunter2-github');
    expect(line).not.toContain(`${firstWord} `);
  }
});

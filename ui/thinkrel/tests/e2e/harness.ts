// Thinkrel as its browser tests run it: the real hub started first in a home of its own, then
// `thinkrel --headless` in that same home (it finds the hub's client configuration there and
// starts its real server beside it), and the main window's page in Chromium at the window's size.
// Run in a private network namespace: the server and the hub bind fixed ports.
import { existsSync, mkdirSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Dialog, Page } from 'playwright-core';
import { bridgeWindow, callFromPage, isolatedHome, launchApp, openBrowser, removeHome, type BridgeAnswer, type Browser, type RunningApp } from '@belmorix/testing';

const here = dirname(fileURLToPath(import.meta.url));
export const screenshots = process.env.THINKREL_SCREENSHOTS ?? resolve(here, '../../../../build/ui-thinkrel-screenshots');

export interface Thinkrel {
  home: string;
  // The hub, until the test stops it.
  hub: RunningApp | undefined;
  app: RunningApp;
  browser: Browser;
  page: Page;
  token: string;
  // The browser's questions (window.confirm, window.prompt) in order; the page asks them since
  // the shell has no display for its dialogs here.
  questions: string[];
  // How the next questions are answered, in order: true is OK, false Cancel, a text a prompt's
  // answer. Once they run out every question is answered OK.
  answers: (boolean | string)[];
  // What the page wrote to its console, and its uncaught errors.
  console: string[];
  call(command: string, args?: Record<string, unknown>): Promise<BridgeAnswer>;
  snap(name: string): Promise<void>;
  stopHub(): Promise<void>;
  close(): Promise<void>;
}

const wait = (ms: number) => new Promise((r) => setTimeout(r, ms));

// Until the knowledge server answers through the application; it starts a moment after the page.
async function serverAnswering(url: string, token: string) {
  for (let i = 0; i < 200; ++i) {
    const answer = await fetch(new URL('/ipc/get_health', url), {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${token}` },
      body: '{}',
    });
    if (answer.ok) return;
    await wait(50);
  }
  throw new Error('the knowledge server did not answer get_health within 10 s');
}

function answer(dialog: Dialog, next: boolean | string | undefined) {
  if (next === false) return dialog.dismiss();
  return dialog.accept(typeof next === 'string' ? next : undefined);
}

// `prepare` runs on the home before Thinkrel starts.
export async function startThinkrel(prepare: (home: string) => void = () => {}): Promise<Thinkrel> {
  const exe = process.env.THINKREL;
  const pellmoor = process.env.PELLMOOR;
  if (!exe || !pellmoor) throw new Error('THINKREL and PELLMOOR must name the thinkrel and pellmoor executables');
  const { home, env } = isolatedHome();
  const t = { home, questions: [], answers: [], console: [] } as unknown as Thinkrel;
  t.close = async () => {
    await t.browser?.close();
    await t.app?.close();
    await t.hub?.close();
    removeHome(home);
  };
  try {
    t.hub = await launchApp(pellmoor, [], env);
    const hubConfig = join(env.XDG_DATA_HOME, 'pellmoor/tls/client_config.json');
    for (let i = 0; i < 200 && !existsSync(hubConfig); ++i) await wait(50);
    prepare(home);
    t.app = await launchApp(exe, [], env);
    const main = bridgeWindow(t.app);
    t.token = main.token;
    t.browser = await openBrowser();
    t.page = await t.browser.context.newPage();
    t.page.on('console', (message) => t.console.push(message.text()));
    t.page.on('pageerror', (error) => t.console.push(error.message));
    t.page.on('dialog', (dialog) => {
      t.questions.push(dialog.message());
      void answer(dialog, t.answers.shift());
    });
    await t.page.setViewportSize({ width: 1050, height: 680 });
    t.call = (command, args = {}) => callFromPage(t.page, t.token, command, args);
    t.snap = async (name) => {
      mkdirSync(screenshots, { recursive: true });
      await t.page.screenshot({ path: join(screenshots, `${name}.png`) });
    };
    t.stopHub = async () => {
      await t.hub?.close();
      t.hub = undefined;
    };
    // The page once the server answers, so that its first load finds it.
    await serverAnswering(main.url, t.token);
    await t.page.goto(main.url);
  } catch (e) {
    await t.close();
    throw e;
  }
  return t;
}

// The canvas program and its page as the browser tests drive them: the program started headless on
// a home of its own, with the board it is to load written there first, and its page in Chromium at
// the window's size, with what the page printed kept for the tests to read.
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import type { ConsoleMessage, Locator, Page } from 'playwright-core';
import { expect } from 'vitest';
import {
  bridgeWindow,
  callFromPage,
  expectDrawnInside,
  isolatedHome,
  launchApp,
  openBrowser,
  removeHome,
  type BridgeAnswer,
  type Browser,
  type RunningApp,
} from '@belmorix/testing';
import type { CanvasDocument } from '../../src/document/types.ts';

export const windowSize = { width: 1400, height: 900 };

// The hub event store and the hub link widget poll the hub commands every 5 s whether or not a hub
// is linked; while none is, the back end refuses them, and the browser reports each refused
// request. Those reports are what the design expects, not a fault of the page.
const hubPollRefused = (m: ConsoleMessage) =>
  m.text().startsWith('Failed to load resource') && /\/ipc\/hub_(get_recent|host|ping)$/.test(m.location().url);

// Checks that a person sees `element`: drawn inside `within` (its card or list), and not hidden by
// anything at its middle (a list of no height still lays its rows out, but paints none of them).
// Answers its box.
export async function expectSeen(element: Locator, within: Locator) {
  const box = await expectDrawnInside(element, within);
  const onTop = await element.evaluate((e) => {
    const r = e.getBoundingClientRect();
    return e.contains(document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2));
  });
  expect(onTop, 'on top at its middle').toBe(true);
  return box;
}

// What a card record holds besides its kind, frame and names: no tags, face up, no modules.
export const cardFrame = {
  tags: [],
  flipped: false,
  modules: { neurovel: false, murmelle: false, lockmere: false, gwk: false, tasperune: false, quillomar: false },
};

export interface CanvasOptions {
  // The shell of the panes and of the blueprints' steps.
  shell: string;
  // The board the first launch finds: the page asks for it when it opens.
  board?: unknown;
  // Files written into the home before the first launch, by their path below it.
  files?: Record<string, string>;
  // The console messages to keep (by default all); the page's uncaught errors are always kept.
  console?: RegExp;
}

export interface Relaunch {
  // What is started instead of the canvas program, for instance a wrapper that starts it.
  exe?: string;
  // Added to the environment for this launch only.
  env?: Record<string, string>;
  board?: unknown;
}

export class Canvas {
  readonly consoleLines: string[] = [];
  readonly dataDir: string;
  readonly boardFile: string;
  private app: RunningApp | undefined;
  private window = { url: '', token: '' };
  private browser: Browser | undefined;
  private openPage: Page | undefined;

  private constructor(
    readonly exe: string,
    readonly home: string,
    readonly env: Record<string, string>,
  ) {
    this.dataDir = join(env.XDG_DATA_HOME, 'com.tindleworks.tessaly');
    this.boardFile = join(this.dataDir, 'canvas_state.json');
  }

  // The program started on a fresh home, and a browser page beside it that has not opened it yet.
  static async open(options: CanvasOptions): Promise<Canvas> {
    const exe = process.env.TESSALY;
    if (!exe) throw new Error('TESSALY must name the tessaly executable');
    const { home, env } = isolatedHome();
    // No session bus: no Secret Service, unless a launch brings its own.
    Object.assign(env, { SHELL: options.shell, DBUS_SESSION_BUS_ADDRESS: `unix:path=${join(home, 'no-bus')}` });
    const canvas = new Canvas(exe, home, env);
    try {
      mkdirSync(canvas.dataDir, { recursive: true, mode: 0o700 });
      for (const [path, text] of Object.entries(options.files ?? {})) {
        mkdirSync(dirname(join(home, path)), { recursive: true, mode: 0o700 });
        writeFileSync(join(home, path), text);
      }
      if (options.board !== undefined) canvas.writeBoard(options.board);
      // The browser starts while the program does; whichever started is closed if the other failed.
      const [browser, launched] = await Promise.allSettled([openBrowser(), canvas.start(exe, {})]);
      if (browser.status === 'fulfilled') canvas.browser = browser.value;
      for (const outcome of [browser, launched]) if (outcome.status === 'rejected') throw outcome.reason;
      canvas.openPage = await canvas.newPage(canvas.browser!, options.console);
      return canvas;
    } catch (e) {
      await canvas.close();
      throw e;
    }
  }

  get page(): Page {
    if (!this.openPage) throw new Error('the canvas page is not open');
    return this.openPage;
  }

  // The main window's address of the running launch, token included.
  get address(): string {
    return this.window.url;
  }

  // A board object, or a text written as it is.
  writeBoard(board: unknown): void {
    writeFileSync(this.boardFile, typeof board === 'string' ? board : JSON.stringify(board));
  }

  savedText(): string | null {
    return existsSync(this.boardFile) ? readFileSync(this.boardFile, 'utf8') : null;
  }

  saved(): CanvasDocument {
    return JSON.parse(this.savedText() ?? 'null') as CanvasDocument;
  }

  call(command: string, args: Record<string, unknown>): Promise<BridgeAnswer> {
    return callFromPage(this.page, this.window.token, command, args);
  }

  // A command that must succeed, and its answer.
  async invoke(command: string, args: Record<string, unknown>): Promise<unknown> {
    const answer = await this.call(command, args);
    expect(answer.status, JSON.stringify(answer.body)).toBe(200);
    return answer.body;
  }

  // What the back end holds for a pane: its output so far, empty once there is no such pane.
  async paneText(id: string): Promise<string> {
    return Buffer.from((await this.invoke('get_pane_buffer', { id })) as string, 'base64').toString('utf8');
  }

  // The program stopped and started again on the same home; the page leaves it first, so it saves
  // nothing more, and opens the new address when the test says.
  async relaunch({ exe = this.exe, env = {}, board }: Relaunch = {}): Promise<void> {
    await this.page.goto('about:blank');
    await this.app?.close();
    this.app = undefined;
    if (board !== undefined) this.writeBoard(board);
    await this.start(exe, env);
  }

  // Each part goes even if one before it fails to.
  async close(): Promise<void> {
    try {
      await this.browser?.close();
    } finally {
      try {
        await this.app?.close();
      } finally {
        removeHome(this.home);
      }
    }
  }

  private async start(exe: string, extra: Record<string, string>): Promise<void> {
    this.app = await launchApp(exe, [], { ...this.env, ...extra });
    this.window = bridgeWindow(this.app);
  }

  private async newPage(browser: Browser, keep: RegExp | undefined): Promise<Page> {
    const page = await browser.context.newPage();
    // An action that cannot happen fails with what it waited for, well inside the test's time.
    page.setDefaultTimeout(10000);
    page.on('console', (m) => {
      if (hubPollRefused(m)) return;
      if (!keep || keep.test(m.text())) this.consoleLines.push(m.text());
    });
    page.on('pageerror', (e) => this.consoleLines.push(e.message));
    await page.setViewportSize(windowSize);
    return page;
  }
}

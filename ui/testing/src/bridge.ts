// Reaching an application's commands the way its page does: through the bridge of one window, with
// the token that window's address carries.
import type { Page } from 'playwright-core';
import type { RunningApp } from './app.ts';

export interface BridgeWindow {
  url: string;
  token: string;
}

export interface BridgeAnswer {
  status: number;
  body: unknown;
}

// The window of that label the application printed; failing, what it printed.
export function bridgeWindow(app: RunningApp, label = 'main'): BridgeWindow {
  const window = app.windows.find((w) => w.label === label);
  if (!window) throw new Error(`no ${label} window in:\n${app.output()}`);
  const token = new URLSearchParams(new URL(window.url).hash.slice(1)).get('token') ?? '';
  return { url: window.url, token };
}

// A command called from the page's own origin with the window's token, as the page's bridge calls
// it, and the answer's status and body as they came.
export function callFromPage(page: Page, token: string, command: string, args: Record<string, unknown>): Promise<BridgeAnswer> {
  return page.evaluate(
    async ({ command, args, token }) => {
      const response = await fetch(`/ipc/${encodeURIComponent(command)}`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${token}` },
        body: JSON.stringify(args),
      });
      return { status: response.status, body: (await response.json()) as unknown };
    },
    { command, args, token },
  );
}

// The Settings tab's texts and readings, apart from the views so they can be checked alone.
import type { HubEvent } from '../commands.ts';

export const portRangeText = 'Error: Port must be 1024–65535';

// The port field read as a decimal number: leading blanks skipped, reading stopped at the first
// character that is not a digit. Null when no number results or it lies outside 1024–65535.
export function readPort(text: string): number | null {
  const digits = /^\s*(\d+)/.exec(text);
  if (!digits) return null;
  const port = Number(digits[1]);
  return port >= 1024 && port <= 65535 ? port : null;
}

// How long ago an event happened, in whole units rounded down.
export function eventAge(timestamp: number, now: number): string {
  const d = now - timestamp;
  if (d < 2_000) return 'just now';
  if (d < 60_000) return `${Math.floor(d / 1_000)}s ago`;
  if (d < 3_600_000) return `${Math.floor(d / 60_000)}m ago`;
  return `${Math.floor(d / 3_600_000)}h ago`;
}

// A path under a home directory as people read it, with the home as "~".
export const homeShort = (path: string) => path.replace(/^(\/home\/[^/]+|\/root)(?=\/|$)/, '~');

// The hub's recent events, oldest first (bare or inside `events`), turned newest first.
export function newestFirst(answer: HubEvent[] | { events?: HubEvent[] } | null): HubEvent[] {
  const list = Array.isArray(answer) ? answer : Array.isArray(answer?.events) ? answer.events : [];
  return [...list].reverse();
}

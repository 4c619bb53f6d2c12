// What the hub cards share about an event: the colour, emoji and dot size of its hook type, the
// palette of ten and the string hash that gives an application or a lane its colour, and the lane
// an event belongs to.
import type { HubEvent } from '../../hub/HubEventStore.ts';

export interface TypeStyle {
  color: string;
  emoji: string;
  // Of its dot in the pulse card.
  radius: number;
}

const typeStyles: Record<string, TypeStyle> = {
  SessionStart: { color: 'var(--success)', emoji: '▶️', radius: 5 },
  SessionEnd: { color: 'var(--text-muted)', emoji: '⏹️', radius: 5 },
  UserPromptSubmit: { color: 'var(--color-chart-1)', emoji: '💬', radius: 3.5 },
  PreToolUse: { color: 'var(--warning)', emoji: '🔧', radius: 2.5 },
  PostToolUse: { color: 'var(--color-chart-9)', emoji: '✅', radius: 2.5 },
  PostToolUseFailure: { color: 'var(--danger)', emoji: '❌', radius: 4.5 },
  PermissionRequest: { color: 'var(--color-chart-4)', emoji: '🔐', radius: 2.5 },
  Notification: { color: 'var(--color-info)', emoji: '🔔', radius: 2.5 },
  Stop: { color: 'var(--color-pink)', emoji: '🛑', radius: 4.5 },
  SubagentStart: { color: 'var(--color-chart-6)', emoji: '🚀', radius: 3.5 },
  SubagentStop: { color: 'var(--text-secondary)', emoji: '🏁', radius: 3.5 },
  PreCompact: { color: 'var(--color-orange)', emoji: '🗜️', radius: 2.5 },
};
const otherType: TypeStyle = { color: 'var(--text-muted)', emoji: '📌', radius: 2.5 };

export const typeStyle = (type: string): TypeStyle => (Object.hasOwn(typeStyles, type) ? typeStyles[type]! : otherType);

export const palette: readonly string[] = Array.from({ length: 10 }, (_, i) => `var(--color-chart-${i + 1})`);

export function stringHash(text: string): number {
  let h = 7151;
  // The shift wraps to 32 bits; the sum does not, and only the result is taken modulo 2^32.
  for (let i = 0; i < text.length; i++) h = ((h | 0) << 5) + h + text.charCodeAt(i);
  const m = h % 2 ** 32;
  return m < 0 ? m + 2 ** 32 : m;
}

export const paletteColor = (text: string): string => palette[stringHash(text) % 10]!;

export const isErrorEvent = (event: HubEvent) =>
  event.hook_event_type === 'PostToolUseFailure' || event.hook_event_type === 'Error';

export const laneKey = (event: HubEvent): string =>
  `${event.session_id.slice(0, 8)}:${event.agent_id !== undefined ? event.agent_id : 'parent'}`;

export function laneLabel(event: HubEvent): string {
  if (event.agent_id === undefined) return `lead (${event.session_id.slice(0, 8)})`;
  const name = event.agent_type ? event.agent_type : event.agent_id;
  return `${name} (${event.agent_id.slice(0, 7)})`;
}

// A style value as a canvas takes it: var(--name) looked up in the page's computed style, and an
// empty value drawn grey.
export function resolveColor(value: string, style: Pick<CSSStyleDeclaration, 'getPropertyValue'>): string {
  const variable = /^var\((--[\w-]+)\)$/.exec(value);
  const resolved = (variable ? style.getPropertyValue(variable[1]!) : value).trim();
  return resolved === '' ? '#888888' : resolved;
}

// A colour with the opacity given, for a tint behind text or a chip.
export const tint = (color: string, percent: number) => `color-mix(in srgb, ${color} ${percent}%, transparent)`;

// The shared string hash, palette colour, lane keys and labels, and the type table's fallback.
import { describe, expect, it } from 'vitest';
import { isErrorEvent, laneKey, laneLabel, paletteColor, resolveColor, stringHash, typeStyle } from '../../../src/cards/hub/eventTypes.ts';
import { hubEvent } from './events.ts';

describe('stringHash', () => {
  // Worked out apart from the code, with the shift wrapped to 32 bits and the sum left exact.
  it.each([
    ['', 7151],
    ['a', 236080],
    ['claude-code', 3277395813],
    ['Tessaly', 3103796340],
    ['abcdefghijklmnopqrstuvwxyz0123456789', 877594107],
    ['é🚀x', 4256090669],
  ])('%j hashes to %i', (text, hash) => {
    expect(stringHash(text)).toBe(hash);
  });

  it('picks the palette entry of the hash modulo ten', () => {
    expect(paletteColor('a')).toBe('var(--color-chart-1)');
    expect(paletteColor('claude-code')).toBe('var(--color-chart-4)');
    expect(paletteColor('é🚀x')).toBe('var(--color-chart-10)');
  });
});

describe('lanes', () => {
  it.each([
    { name: 'the lead session', fields: { session_id: 'abcdefghijkl' }, key: 'abcdefgh:parent', label: 'lead (abcdefgh)' },
    {
      name: 'an agent with a type',
      fields: { session_id: 'abcdefghijkl', agent_id: 'agent-12345', agent_type: 'reviewer' },
      key: 'abcdefgh:agent-12345',
      label: 'reviewer (agent-1)',
    },
    { name: 'an agent with an empty type', fields: { session_id: 's', agent_id: 'x9', agent_type: '' }, key: 's:x9', label: 'x9 (x9)' },
    { name: 'an empty agent id is still an agent', fields: { session_id: 's', agent_id: '' }, key: 's:', label: ' ()' },
  ])('$name', ({ fields, key, label }) => {
    const event = hubEvent(fields);
    expect(laneKey(event)).toBe(key);
    expect(laneLabel(event)).toBe(label);
  });
});

it('knows its types, falls back for others, and counts "Error" as an error', () => {
  expect(typeStyle('PostToolUseFailure')).toEqual({ color: 'var(--danger)', emoji: '❌', radius: 4.5 });
  expect(typeStyle('toString')).toEqual({ color: 'var(--text-muted)', emoji: '📌', radius: 2.5 });
  expect([
    'PostToolUseFailure',
    'Error',
    'PostToolUse',
    'error',
  ].map((t) => isErrorEvent(hubEvent({ hook_event_type: t })))).toEqual([true, true, false, false]);
});

it('resolves style variables for the canvas and draws an empty one grey', () => {
  const style = { getPropertyValue: (name: string) => (name === '--success' ? ' #22c55e ' : '') };
  expect(['var(--success)', 'var(--missing)', '#123456'].map((v) => resolveColor(v, style))).toEqual(['#22c55e', '#888888', '#123456']);
});

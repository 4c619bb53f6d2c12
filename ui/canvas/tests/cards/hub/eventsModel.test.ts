// The events card's filter, its model short names, times, durations and error texts.
import { describe, expect, it } from 'vitest';
import { clockTime, durationText, errorMessage, errorType, modelShortName, shownEvents } from '../../../src/cards/hub/eventsModel.ts';
import { hubEvent } from './events.ts';

describe('shownEvents', () => {
  const events = [
    hubEvent({ id: 1, session_id: 'abc-session', hook_event_type: 'PreToolUse', payload: { tool: 'Bash' } }),
    hubEvent({ id: 2, source_app: 'Lockmere', hook_event_type: 'Error' }),
    hubEvent({ id: 3, hook_event_type: 'PostToolUseFailure', payload: { tool: 'Edit' } }),
    hubEvent({ id: 4, hook_event_type: 'Notification', payload: { tool: 42 } }),
  ];
  it.each([
    { name: 'everything, newest first', errorsOnly: false, search: '', ids: [4, 3, 2, 1] },
    { name: 'errors only', errorsOnly: true, search: '', ids: [3, 2] },
    { name: 'a capital query finds a lower-case session', errorsOnly: false, search: '  ABC-S ', ids: [1] },
    { name: 'the application, ignoring case', errorsOnly: false, search: 'lockmere', ids: [2] },
    { name: 'the tool', errorsOnly: false, search: 'bash', ids: [1] },
    { name: 'the type, with errors only', errorsOnly: true, search: 'failure', ids: [3] },
    { name: 'a tool that is not text is not searched', errorsOnly: false, search: '42', ids: [] },
  ])('$name', ({ errorsOnly, search, ids }) => {
    expect(shownEvents(events, errorsOnly, search).map((e) => e.id)).toEqual(ids);
  });

  it('shows at most the newest 100', () => {
    const many = Array.from({ length: 150 }, (_, i) => hubEvent({ id: i }));
    const shown = shownEvents(many, false, '');
    expect(shown).toHaveLength(100);
    expect([shown[0]!.id, shown[99]!.id]).toEqual([149, 50]);
  });
});

it.each([
  ['claude-sonnet-4-5-20250929', 'sonnet-4'],
  ['claude-3-5-Haiku.3', 'Haiku-3'],
  ['OPUS4', 'OPUS-4'],
  ['claude-opus-x-4', 'claude-opus-'],
  ['gpt', 'gpt'],
])('model %j is shown as %j', (model, short) => {
  expect(modelShortName(model)).toBe(short);
});

it('writes local times, durations and error texts', () => {
  const at = new Date(2026, 0, 2, 3, 4, 5).getTime();
  expect(clockTime(hubEvent({ timestamp: at }))).toBe('03:04:05');
  expect(clockTime(hubEvent({ timestamp: undefined }))).toBe('');
  expect([999.4, 999.6, 1234].map(durationText)).toEqual(['999ms', '1000ms', '1.23s']);
  expect(errorMessage({ error_message: 'disk full', error: 'other' })).toBe('disk full');
  expect(errorMessage({ error: 'x'.repeat(130) })).toBe(`${'x'.repeat(120)}…`);
  expect(errorMessage({})).toBe('No details available');
  expect([errorType({ error_type: 'Timeout' }), errorType({})]).toEqual(['Timeout', 'Unknown Error']);
});

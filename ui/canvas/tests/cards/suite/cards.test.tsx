// The vault and knowledge cards' bodies over a recording back end, on fake timers: the vault's
// polls, unlock, rows and copy marks; the knowledge card's offline face, import routing and
// errors, and a server whose statistics fail; the dictation card's access token typed quickly, and
// typed before the stored one was read.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CanvasProvider } from '../../../src/board/canvasContext.tsx';
import type { CardFaces } from '../../../src/document/cardKinds.ts';
import type { CanvasDocument } from '../../../src/document/types.ts';
import type { CanvasOps } from '../../../src/document/useCanvasDocument.ts';
import { dictationFaces, knowledgeFaces, vaultFaces } from '../../../src/cards/suite/faces.ts';
import { cardOf } from '../../board/cards.ts';
import { fakeBackEnd } from '../../document/backEnd.ts';

type Answers = Parameters<typeof fakeBackEnd>[0];

function draw(faces: CardFaces, type: string, answers: Answers) {
  const backEnd = fakeBackEnd(answers);
  const card = cardOf(type, { id: 'c1' });
  const doc = { version: 1, cards: [card], wires: [], projects: [], focusedId: '', canvasView: { panX: 0, panY: 0, scale: 1 } } as unknown as CanvasDocument;
  const Body = faces.body!;
  const Extra = faces.extra!;
  const props = { card, focused: false, scale: 1, flip: () => {}, beginMove: () => {} };
  render(
    <CanvasProvider services={{ invoke: backEnd.invoke, listen: backEnd.listen, listenBytes: backEnd.listenBytes, ops: {} as CanvasOps }} doc={doc}>
      <div data-testid="extra">
        <Extra {...props} />
      </div>
      <Body {...props} />
    </CanvasProvider>,
  );
  return backEnd;
}

const settle = (ms = 0) => act(() => vi.advanceTimersByTimeAsync(ms));

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('vault card', () => {
  const secrets = [
    { id: '1', name: 'github', kind: 'ApiKey', ai_accessible: true },
    { id: '2', name: 'aws', kind: 'EnvFile', ai_accessible: false },
  ];

  it('unlocks with the typed password, lists the secrets and polls them only while open', async () => {
    let locked = true;
    const backEnd = draw(vaultFaces, 'agent-lockmere', {
      lockmere_status: async () => ({ running: true, locked, secret_count: 2 }),
      lockmere_list_secrets: async () => secrets,
      lockmere_unlock: async (args) => {
        if (args?.password !== 'pw') throw 'vault: Error: Wrong password or corrupt vault';
        locked = false;
        return null;
      },
    });
    await settle();
    expect(screen.getByText('2 secrets stored')).toBeTruthy();
    expect(backEnd.named('lockmere_list_secrets')).toHaveLength(0);
    const field = screen.getByPlaceholderText('master password');
    fireEvent.change(field, { target: { value: 'nope' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    await settle();
    expect(screen.getByText('Wrong password or corrupt vault')).toBeTruthy();
    fireEvent.change(field, { target: { value: 'pw' } });
    expect(screen.queryByText('Wrong password or corrupt vault')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'unlock' }));
    await settle();
    expect([...document.querySelectorAll('.vault-name')].map((e) => e.textContent)).toEqual(['github', 'aws']);
    expect(backEnd.named('lockmere_unlock')).toEqual([{ password: 'nope' }, { password: 'pw' }]);
    const listed = backEnd.named('lockmere_list_secrets').length;
    await settle(10_000);
    expect(backEnd.named('lockmere_list_secrets').length).toBe(listed + 1);

    // A status that turns locked empties the list at once; the list poll stops.
    locked = true;
    await settle(5000);
    expect(document.querySelectorAll('.vault-name')).toHaveLength(0);
    const before = backEnd.named('lockmere_list_secrets').length;
    await settle(20_000);
    expect(backEnd.named('lockmere_list_secrets').length).toBe(before);
  });

  it('loads a row’s fields once, and each copy’s mark is cleared 2 s after that copy', async () => {
    const backEnd = draw(vaultFaces, 'agent-lockmere', {
      lockmere_status: async () => ({ running: true, locked: false, secret_count: 2 }),
      lockmere_list_secrets: async () => secrets,
      lockmere_get_field_names: async () => ({ fields: ['token', 'user'] }),
    });
    await settle();
    const row = () => document.querySelector('[data-secret="github"] .vault-secret') as HTMLElement;
    fireEvent.click(row());
    await settle();
    const button = (f: string) => document.querySelector(`[data-field="${f}"]`) as HTMLElement;
    fireEvent.click(button('token'));
    await settle(1000);
    expect(button('token').textContent).toBe('token ✓');
    fireEvent.click(button('user'));
    await settle(1000); // 2 s after the first copy: its timer clears the mark the second one set
    expect(button('user').textContent).toBe('user');
    fireEvent.click(row());
    fireEvent.click(row());
    await settle();
    expect(backEnd.named('lockmere_get_field_names')).toEqual([{ name: 'github' }]);
    expect(backEnd.named('lockmere_copy_field')).toEqual([{ name: 'github', field: 'token' }, { name: 'github', field: 'user' }]);
    expect(screen.getByTestId('extra').querySelector('.vault-lock')).toBeTruthy();
  });

  it('says when the vault does not run', async () => {
    draw(vaultFaces, 'agent-lockmere', { lockmere_status: async () => ({ running: false, locked: true, secret_count: 0 }) });
    await settle();
    expect(screen.getByText(/Lockmere not running/)).toBeTruthy();
  });
});

describe('knowledge card', () => {
  it('makes no request but the health check while offline', async () => {
    const backEnd = draw(knowledgeFaces, 'agent-thinkrel', { thinkrel_health: async () => Promise.reject('Connection refused') });
    await settle(16_000);
    expect(screen.getByText(/Thinkrel not running/)).toBeTruthy();
    expect(new Set(backEnd.commands())).toEqual(new Set(['thinkrel_health']));
    expect(backEnd.named('thinkrel_health')).toHaveLength(3);
  });

  it('routes imports, names a refused one "Import failed" and a transport failure by its text, and keeps going without statistics', async () => {
    const failures: unknown[] = ['HTTP 422 Unprocessable Entity', 'timed out'];
    const backEnd = draw(knowledgeFaces, 'agent-thinkrel', {
      thinkrel_health: async () => ({ status: 'ok' }),
      thinkrel_stats: async () => Promise.reject('HTTP 500 Internal Server Error'),
      thinkrel_import_git: async () => Promise.reject(failures.shift()),
      thinkrel_import_file: async () => Promise.reject(failures.shift()),
    });
    await settle();
    expect(document.querySelector('.kb-stats')).toBeNull();
    const input = screen.getByPlaceholderText('path or git url…');
    fireEvent.change(input, { target: { value: '  git@host:me/kb.git ' } });
    fireEvent.keyDown(input, { key: 'Enter' });
    await settle();
    expect(document.querySelector('.kb-import-error')?.textContent).toBe('Import failed');
    fireEvent.change(input, { target: { value: '/home/me/a.md' } });
    expect(document.querySelector('.kb-import-error')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'import' }));
    await settle();
    expect(document.querySelector('.kb-import-error')?.textContent).toBe('timed out');
    expect(backEnd.named('thinkrel_import_git')).toEqual([{ url: 'git@host:me/kb.git' }]);
    expect(backEnd.named('thinkrel_import_file')).toEqual([{ path: '/home/me/a.md' }]);
    // The statistics are asked when the card turns online, not at every health check.
    await settle(16_000);
    expect(backEnd.named('thinkrel_stats')).toHaveLength(1);
  });

  it.each([
    ['empties the field once an import is done', null, ''],
    ['keeps a next path typed while the import ran', '/home/me/next.md', '/home/me/next.md'],
  ])('%s', async (_, typedMeanwhile, left) => {
    const backEnd = draw(knowledgeFaces, 'agent-thinkrel', { thinkrel_health: async () => ({ status: 'ok' }), thinkrel_stats: async () => ({}) });
    backEnd.hold('thinkrel_import_file');
    await settle();
    const input = screen.getByPlaceholderText('path or git url…') as HTMLInputElement;
    fireEvent.change(input, { target: { value: '/home/me/a.md' } });
    fireEvent.click(screen.getByRole('button', { name: 'import' }));
    if (typedMeanwhile !== null) fireEvent.change(input, { target: { value: typedMeanwhile } });
    backEnd.settle('thinkrel_import_file').resolve(null);
    await settle();
    expect([backEnd.named('thinkrel_import_file'), input.value]).toEqual([[{ path: '/home/me/a.md' }], left]);
  });
});

describe('dictation card', () => {
  // Its body and its back side by side, the back's token field beside the chat it serves.
  function drawBoth(backEnd: ReturnType<typeof fakeBackEnd>, fields: Record<string, unknown> = {}) {
    const card = cardOf('agent-murmelle', { id: 'd1', ...fields });
    const doc = { version: 1, cards: [card], wires: [], projects: [], focusedId: '', canvasView: { panX: 0, panY: 0, scale: 1 } } as unknown as CanvasDocument;
    const props = { card, focused: false, scale: 1, flip: () => {}, beginMove: () => {} };
    const Body = dictationFaces.body!;
    const Back = dictationFaces.back!;
    render(
      <CanvasProvider services={{ invoke: backEnd.invoke, listen: backEnd.listen, listenBytes: backEnd.listenBytes, ops: {} as CanvasOps }} doc={doc}>
        <Body {...props} />
        <Back {...props} />
      </CanvasProvider>,
    );
  }

  it('stores the access token typed quickly with one write under way, the last value winning', async () => {
    const backEnd = fakeBackEnd();
    backEnd.hold('set_chat_token');
    drawBoth(backEnd);
    await settle();
    const field = screen.getByLabelText('Access token');
    for (const typed of ['s', 'sy', 'syt', 'syt_']) fireEvent.change(field, { target: { value: typed } });
    const tokens = () => backEnd.named('set_chat_token').map((a) => a?.token);
    expect(tokens()).toEqual(['s']);
    backEnd.settle('set_chat_token').resolve(null);
    await settle();
    expect(tokens()).toEqual(['s', 'syt_']);
    backEnd.settle('set_chat_token').resolve(null);
    await settle();
    expect(tokens()).toEqual(['s', 'syt_']);
    expect(backEnd.named('set_chat_token')[1]).toEqual({ cardId: 'd1', token: 'syt_' });
  });

  it('a token typed before the stored one is read is the one the chat polls with', async () => {
    const sent: unknown[] = [];
    // The homeserver is outside the suite: its sync is refused here, the request only recorded.
    vi.spyOn(globalThis, 'fetch').mockImplementation((_, init) => (sent.push(new Headers(init?.headers).get('Authorization')), Promise.reject(new Error('offline'))));
    const backEnd = fakeBackEnd({ set_chat_token: async () => null, hub_get_recent: async () => [] });
    backEnd.hold('get_chat_token');
    drawBoth(backEnd, { matrixHost: 'chat.test' });
    await settle();
    fireEvent.change(screen.getByLabelText('Access token'), { target: { value: 'syt_typed' } });
    backEnd.settle('get_chat_token').resolve('');
    fireEvent.click(screen.getByRole('button', { name: 'DROVEL CHAT' }));
    await settle(4000);
    expect(screen.getByText('Rooms')).toBeTruthy();
    expect(sent.at(-1)).toBe('Bearer syt_typed');
  });
});

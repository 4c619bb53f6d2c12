// The dictation card: dictation activity from the hub's stored events, and the chat panel with
// its Matrix room list and the embedded web client. The homeserver's address is in the card's
// record; its access token is in the keychain, through the back end.
import { useCallback, useEffect, useMemo, useState } from 'react';
import { useCanvasServices } from '../../board/canvasContext.tsx';
import type { CardBodyProps, CardFaces } from '../../document/cardKinds.ts';
import type { CardRecord } from '../../document/types.ts';
import { logFailure } from '../../document/log.ts';
import { stopPress } from '../terminal/stopPress.ts';
import { createViewChannel } from '../viewChannel.ts';
import {
  dictationStatus,
  eventList,
  modeLabel,
  noDictationStats,
  relativeTime,
  summarizeDictation,
  type DictationStats,
  type LoadState,
} from './dictationModel.ts';
import { defaultApiPort, defaultElementPort, defaultMatrixHost, matrixBase } from './matrixRooms.ts';
import { SuiteBack } from './SuiteParts.tsx';
import { useAlive, useField } from '@belmorix/kit';
import { createOrderedWrites, lastValue } from '@belmorix/kit/orderedWrites';
import { usePoll } from './usePoll.ts';
import { useRoomList } from './useRoomList.ts';

type TestState = 'idle' | 'ok' | 'err';

const hostOf = (card: CardRecord) => (typeof card.matrixHost === 'string' && card.matrixHost !== '' ? card.matrixHost : null);
const portOf = (card: CardRecord, key: string, fallback: number) => (typeof card[key] === 'number' ? (card[key] as number) : fallback);

function useDictation(card: CardRecord) {
  const { invoke } = useCanvasServices();
  const alive = useAlive();
  const [stats, setStats] = useState<DictationStats>(noDictationStats);
  const [load, setLoad] = useState<LoadState>('loading');
  const [now, setNow] = useState(() => Date.now());
  // A token typed before the stored one is read is the one the chat uses.
  const token = useField<string | null>(null);
  const [test, setTest] = useState<TestState>('idle');

  usePoll(() => {
    invoke('hub_get_recent', { limit: 500 }).then(
      (answer) => {
        if (!alive.current) return;
        setStats(summarizeDictation(eventList(answer)));
        setLoad('loaded');
        setNow(Date.now());
      },
      () => alive.current && setLoad('failed'),
    );
  }, 5000);
  // Relative times and the active window move on without new events.
  usePoll(() => setNow(Date.now()), 10_000);

  useEffect(() => {
    invoke('get_chat_token', { cardId: card.id }).then(
      (t) => alive.current && token.fill(typeof t === 'string' && t !== '' ? t : null),
      (e: unknown) => logFailure('reading the chat token', e),
    );
  }, [invoke, alive, card.id, token.fill]);

  // Every keystroke in the token's field is a write of the whole token: one is kept under way at a
  // time and only the newest of those typed meanwhile follows it, so the keychain ends with the last.
  const writeToken = useMemo(
    () => createOrderedWrites((text: string) => invoke('set_chat_token', { cardId: card.id, token: text }), lastValue),
    [invoke, card.id],
  );
  const storeToken = useCallback(
    (text: string) => {
      token.edit(text === '' ? null : text);
      writeToken(text).catch((e: unknown) => logFailure('storing the chat token', e));
    },
    [writeToken, token.edit],
  );

  const testConnection = useCallback(() => {
    setTest('idle');
    const base = matrixBase(hostOf(card) ?? defaultMatrixHost, portOf(card, 'matrixApiPort', defaultApiPort));
    fetch(`${base}/_matrix/client/versions`, { signal: AbortSignal.timeout(4000) }).then(
      (r) => alive.current && setTest(r.ok ? 'ok' : 'err'),
      () => alive.current && setTest('err'),
    );
  }, [card, alive]);

  const status = dictationStatus(load, stats.lastEventAt, now);
  return useMemo(
    () => ({ stats, status, now, token: token.value, storeToken, test, testConnection }),
    [stats, status, now, token.value, storeToken, test, testConnection],
  );
}

type DictationView = ReturnType<typeof useDictation>;
const dictationChannel = createViewChannel<DictationView>();

const orDash = (n: number, text: string) => (n === 0 ? '—' : text);

function MurmelleTab({ v }: { v: DictationView }) {
  const s = v.stats;
  const rows: [string, string][] = [
    ['Last dictation', s.lastEventAt !== null ? relativeTime(s.lastEventAt, v.now) : '—'],
    ['Mode', s.lastMode !== null ? modeLabel(s.lastMode) : '—'],
    ['Provider', s.lastProvider ?? '—'],
  ];
  return (
    <>
      <div className="suite-row dictation-status" style={{ color: v.status === 'active' ? 'var(--success)' : 'var(--text-muted)' }}>
        <span>●</span>
        <span>{v.status}</span>
      </div>
      {rows.map(([label, value]) => (
        <div key={label} className="suite-row">
          <span className="suite-label">{label}</span>
          <span>{value}</span>
        </div>
      ))}
      <div className="suite-muted">Session</div>
      {(
        [
          ['dictations', orDash(s.dictations, String(s.dictations))],
          ['words', orDash(s.words, String(s.words))],
          ['avg duration', orDash(s.avgDurationMs, `${(s.avgDurationMs / 1000).toFixed(1)}s`)],
        ] as const
      ).map(([label, value]) => (
        <div key={label} className="suite-row" data-row={label}>
          <span className="suite-label">{label}</span>
          <span>{value}</span>
        </div>
      ))}
    </>
  );
}

function ChatTab({ card, v, flip }: { card: CardRecord; v: DictationView; flip(): void }) {
  const [selected, setSelected] = useState<string | null>(null);
  const host = hostOf(card);
  const base = host ? matrixBase(host, portOf(card, 'matrixApiPort', defaultApiPort)) : '';
  const { rooms, error } = useRoomList(base, v.token, host !== null);
  if (!host)
    return (
      <div className="suite-empty">
        <p>Configure Matrix connection on the card back</p>
        <button type="button" onClick={flip} {...stopPress}>
          Open settings
        </button>
      </div>
    );
  const element = matrixBase(host, portOf(card, 'matrixElementPort', defaultElementPort));
  const src = selected ? `${element}/#/room/${selected}` : element;
  return (
    <div className="chat">
      {v.token && (
        <div className="chat-rooms">
          <div className="suite-muted">Rooms</div>
          {error !== null ? (
            <div className="suite-danger chat-error">Matrix: {error}</div>
          ) : rooms.length === 0 ? (
            <div className="suite-muted">No drovel rooms yet</div>
          ) : (
            rooms.map((r) => (
              <div
                key={r.id}
                className={r.id === selected ? 'chat-room selected' : 'chat-room'}
                data-room={r.id}
                onClick={() => setSelected(r.id)}
                {...stopPress}
              >
                <span style={r.name.includes('goal') ? { color: 'var(--warning)' } : undefined}>{r.name.includes('goal') ? '◎' : '⬡'}</span>{' '}
                <span className="chat-name">#{r.name}</span>
                {r.unread > 0 && <span className="chat-badge">{r.unread}</span>}
                {r.lastMessage !== '' && <div className="chat-last">{r.lastMessage}</div>}
              </div>
            ))
          )}
        </div>
      )}
      <iframe className="chat-frame" title="Drovel Chat — Element Web" src={src} allow="microphone; camera" />
    </div>
  );
}

const tabs = ['Murmelle', 'Drovel Chat'] as const;

function DictationBody({ card, flip }: CardBodyProps) {
  const v = useDictation(card);
  dictationChannel.usePublish(card.id, v);
  const [tab, setTab] = useState<(typeof tabs)[number]>('Murmelle');
  return (
    <div className="suite-card dictation">
      <div className="kb-tabs">
        {tabs.map((t) => (
          <button key={t} type="button" className={t === tab ? 'open' : ''} onClick={() => setTab(t)} {...stopPress}>
            {t.toUpperCase()}
          </button>
        ))}
      </div>
      {tab === 'Murmelle' ? <MurmelleTab v={v} /> : <ChatTab card={card} v={v} flip={flip} />}
    </div>
  );
}

// A port input: whole numbers into the record, an emptied one removes the field.
function PortInput({ card, field, label, placeholder }: { card: CardRecord; field: string; label: string; placeholder: string }) {
  const { ops } = useCanvasServices();
  const value = typeof card[field] === 'number' ? String(card[field]) : '';
  return (
    <label>
      {label}
      <input
        type="number"
        placeholder={placeholder}
        value={value}
        onChange={(e) => {
          const n = Math.trunc(Number(e.target.value));
          ops.updateCard(card.id, { [field]: e.target.value === '' || !Number.isFinite(n) ? undefined : n });
        }}
        {...stopPress}
      />
    </label>
  );
}

function DictationBack({ card, flip, beginMove }: CardBodyProps) {
  const { ops } = useCanvasServices();
  const v = dictationChannel.useValue(card.id);
  const s = v?.stats ?? noDictationStats;
  const [typed, setTyped] = useState<string | null>(null);
  const testText = { idle: 'test connection', ok: 'connected', err: 'unreachable' }[v?.test ?? 'idle'];
  return (
    <SuiteBack
      label="⬡ murmelle"
      flip={flip}
      beginMove={beginMove}
      sections={[
        {
          heading: '◈ Murmelle',
          rows: [
            { label: 'DICTATIONS', value: orDash(s.dictations, String(s.dictations)) },
            { label: 'WORDS', value: orDash(s.words, String(s.words)) },
            { label: 'AVG DUR', value: orDash(s.avgDurationMs, `${(s.avgDurationMs / 1000).toFixed(1)}s`) },
            { label: 'STATUS', value: (v?.status ?? 'loading…').toUpperCase() },
          ],
        },
      ]}
    >
      <section className="suite-back-section chat-settings">
        <h4>⬡ Matrix / Drovel Chat</h4>
        <label>
          Drovel host
          <input
            type="text"
            placeholder={defaultMatrixHost}
            value={typeof card.matrixHost === 'string' ? card.matrixHost : ''}
            onChange={(e) => ops.updateCard(card.id, { matrixHost: e.target.value === '' ? undefined : e.target.value })}
            {...stopPress}
          />
        </label>
        <PortInput card={card} field="matrixElementPort" label="Element port" placeholder="8080" />
        <PortInput card={card} field="matrixApiPort" label="API port" placeholder="8008" />
        <label>
          Access token
          <input
            type="password"
            placeholder="syt_…"
            value={typed ?? v?.token ?? ''}
            onChange={(e) => {
              setTyped(e.target.value);
              v?.storeToken(e.target.value);
            }}
            {...stopPress}
          />
        </label>
        <button type="button" onClick={() => v?.testConnection()} {...stopPress}>
          {testText}
        </button>
      </section>
    </SuiteBack>
  );
}

export const dictationFaces: CardFaces = { body: DictationBody, back: DictationBack };

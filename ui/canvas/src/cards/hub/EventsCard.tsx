// The events card: the store's events newest first, searchable, with an errors-only switch, and
// each row's payload behind a toggle.
import { Check, ChevronDown, ChevronUp, CircleAlert, Clock, Copy } from 'lucide-react';
import { memo, useEffect, useMemo, useState, type UIEvent } from 'react';
import type { CardBodyProps } from '../../document/cardKinds.ts';
import { logFailure } from '../../document/log.ts';
import type { HubEvent } from '../../hub/HubEventStore.ts';
import { useHubEvents } from '../../hub/useHubEvents.tsx';
import { stopPress } from '../terminal/stopPress.ts';
import { createViewChannel } from '../viewChannel.ts';
import { paletteColor, tint, typeStyle } from './eventTypes.ts';
import {
  clockTime,
  durationText,
  errorMessage,
  errorType,
  eventsBackFigures,
  modelShortName,
  rowKeys,
  shownEvents,
} from './eventsModel.ts';
import { ConnectionDot, HubBack } from './HubCardParts.tsx';

const copiedMs = 1500;
// Rows are made as the list is scrolled toward them, this many at a time: a busy hub replaces most
// of the list at every flush, and rows nobody scrolled to need not be built each time.
const rowsAtATime = 25;
// How near the end of the made rows a scroll makes the next ones.
const moreRowsWithinPx = 300;

interface Filter {
  search: string;
  errorsOnly: boolean;
  setSearch(text: string): void;
  setErrorsOnly(on: boolean): void;
  shown: number;
}
const filterChannel = createViewChannel<Filter>();

function PayloadBox({ payload }: { payload: Record<string, unknown> }) {
  const [copied, setCopied] = useState(false);
  const text = JSON.stringify(payload, null, 2);
  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), copiedMs);
    return () => clearTimeout(timer);
  }, [copied]);
  const copy = () =>
    navigator.clipboard.writeText(text).then(
      () => setCopied(true),
      (e: unknown) => logFailure('copying the payload', e),
    );
  return (
    <div className="event-payload">
      <div className="event-payload-head">
        payload
        <button type="button" className="event-copy" onClick={copy} {...stopPress}>
          {copied ? <Check size={10} /> : <Copy size={10} />}
          {copied ? 'copied' : 'copy'}
        </button>
      </div>
      <pre>{text}</pre>
    </div>
  );
}

// A row draws again only for an event of its own that changed: a flush leaves the others as they were.
const EventRow = memo(function EventRow({ event }: { event: HubEvent }) {
  const [open, setOpen] = useState(false);
  const type = event.hook_event_type;
  const appColor = paletteColor(event.source_app);
  const tool = typeof event.payload.tool === 'string' ? event.payload.tool : null;
  const duration = event.payload.duration_ms;
  const toolResult = type === 'PostToolUse' || type === 'PostToolUseFailure';
  const failure = type === 'PostToolUseFailure';
  return (
    <li className={failure ? 'event-row failure' : 'event-row'} data-type={type}>
      <span className="event-bar" style={{ background: appColor }} />
      <div className="event-line">
        <span>{typeStyle(type).emoji}</span>
        <span className="event-type">{type}</span>
        {tool !== null && <span className="event-tool">{tool}</span>}
        <span className="event-time">{clockTime(event)}</span>
      </div>
      <div className="event-line">
        <span className="event-app" style={{ background: tint(appColor, 10), color: appColor }}>
          {event.source_app}
        </span>
        <span className="event-session" title={event.session_id}>
          {event.session_id.slice(0, 8)}
        </span>
        {event.model_name !== undefined && <span className="event-model">{modelShortName(event.model_name)}</span>}
        {toolResult && typeof duration === 'number' && (
          <span className="event-chip">
            <Clock size={9} />
            {durationText(duration)}
          </span>
        )}
        {type === 'PostToolUse' && <span className="event-chip">✓</span>}
        <button type="button" className="event-toggle" onClick={() => setOpen(!open)} {...stopPress}>
          {open ? <ChevronUp size={10} /> : <ChevronDown size={10} />}
          {open ? 'hide' : 'payload'}
        </button>
      </div>
      {failure && (
        <div className="event-error">
          <div className="event-error-head">
            <CircleAlert size={10} />
            {type} {errorType(event.payload)}
          </div>
          <div className="event-error-message">{errorMessage(event.payload)}</div>
        </div>
      )}
      {open && <PayloadBox payload={event.payload} />}
    </li>
  );
});

export function EventsBody({ card }: CardBodyProps) {
  const { events, isConnected } = useHubEvents();
  const [search, setSearch] = useState('');
  const [errorsOnly, setErrorsOnly] = useState(false);
  const shown = useMemo(() => shownEvents(events, errorsOnly, search), [events, errorsOnly, search]);
  const [made, setMade] = useState(rowsAtATime);
  const count = shown.length;
  filterChannel.usePublish(
    card.id,
    useMemo(() => ({ search, errorsOnly, setSearch, setErrorsOnly, shown: count }), [search, errorsOnly, count]),
  );

  if (shown.length === 0) {
    const waiting = events.length === 0;
    return (
      <div className="events-empty">
        <span>{waiting ? '📡' : '🔍'}</span>
        <span>{waiting ? (isConnected ? 'waiting for events…' : 'no connection') : 'no matching events'}</span>
      </div>
    );
  }
  const onScroll = (e: UIEvent<HTMLUListElement>) => {
    const list = e.currentTarget;
    const nearEnd = list.scrollTop + list.clientHeight > list.scrollHeight - moreRowsWithinPx;
    if (made < shown.length && nearEnd) setMade(made + rowsAtATime);
  };
  const rows = shown.slice(0, made);
  const keys = rowKeys(rows);
  return (
    <ul className="events-list" onScroll={onScroll}>
      {rows.map((e, i) => (
        <EventRow key={keys[i]} event={e} />
      ))}
    </ul>
  );
}

export const EventsTitle = () => <>Events</>;

// The shown count, the search and the errors switch sit in the title bar with the dot.
export function EventsExtra({ card }: CardBodyProps) {
  const { events } = useHubEvents();
  const filter = filterChannel.useValue(card.id);
  return (
    <>
      {filter && (
        <>
          <span className="events-count">
            {filter.shown}
            {filter.shown !== events.length && `/${events.length}`}
          </span>
          <input
            className="events-search"
            placeholder="search…"
            value={filter.search}
            onChange={(e) => filter.setSearch(e.target.value)}
            {...stopPress}
          />
          <button
            type="button"
            className="events-errors"
            title="Errors only"
            aria-pressed={filter.errorsOnly}
            onClick={() => filter.setErrorsOnly(!filter.errorsOnly)}
            {...stopPress}
          >
            ⚠
          </button>
        </>
      )}
      <ConnectionDot />
    </>
  );
}

export function EventsBack({ flip, beginMove }: CardBodyProps) {
  const { events } = useHubEvents();
  return (
    <HubBack
      label="◈ Events"
      figures={eventsBackFigures(events)}
      caption={['// event tap', 'LIVE FROM THE HUB', 'newest first, 100 shown']}
      flip={flip}
      beginMove={beginMove}
    />
  );
}

// The memory card: the memory application's activity from the hub's stored events, polled every
// 5 s, with the store's link state in its dot.
import { useEffect, useMemo, useState } from 'react';
import type { CardBodyProps, CardFaces } from '../../document/cardKinds.ts';
import { useCanvasServices } from '../../board/canvasContext.tsx';
import type { HubEvent } from '../../hub/HubEventStore.ts';
import { useHubEvents } from '../../hub/useHubEvents.tsx';
import { createViewChannel } from '../viewChannel.ts';
import { eventList } from './dictationModel.ts';
import { memoryDotTitle, memoryRows, summarizeMemory, type MemorySummary } from './memoryModel.ts';
import { fixedTitle, StatusDot, SuiteBack } from './SuiteParts.tsx';
import { useAlive } from '@belmorix/kit';
import { usePoll } from './usePoll.ts';
import { errorText } from '@belmorix/kit';

interface MemoryView {
  events: readonly HubEvent[];
  error: string | null;
  summary: MemorySummary | null;
}

// One view's state; the summary is derived whenever the list changes.
function useMemory(): MemoryView {
  const { invoke } = useCanvasServices();
  const alive = useAlive();
  const [events, setEvents] = useState<readonly HubEvent[]>([]);
  const [error, setError] = useState<string | null>(null);
  const [summary, setSummary] = useState<MemorySummary | null>(null);
  usePoll(() => {
    invoke('hub_get_by_source', { sourceApp: 'Neurovel', limit: 500 }).then(
      (answer) => {
        if (!alive.current) return;
        setEvents(eventList(answer));
        setError(null);
      },
      (e: unknown) => alive.current && setError(errorText(e)),
    );
  }, 5000);
  useEffect(() => setSummary(summarizeMemory(events, Date.now())), [events]);
  return useMemo(() => ({ events, error, summary }), [events, error, summary]);
}

// The body owns the view; the dot and the back read it from here.
const memoryChannel = createViewChannel<MemoryView>();

function MemoryBody({ card }: CardBodyProps) {
  const view = useMemory();
  memoryChannel.usePublish(card.id, view);
  const { summary, error, events } = view;
  if (!summary)
    return (
      <div className="suite-card memory">
        <div className="suite-empty">{error !== null ? `err: ${error}` : `no neurovel data (${events.length})`}</div>
      </div>
    );
  const valueColor = summary.online ? 'var(--accent)' : 'var(--text-muted)';
  return (
    <div className="suite-card memory">
      {memoryRows(summary).map((r) => (
        <div key={r.label} className="suite-row" data-row={r.label}>
          <span className="suite-label">{r.label}</span>
          <span className="suite-value" style={{ color: valueColor }}>
            {r.value}
          </span>
          {r.small !== undefined && <span className="suite-small">{r.small}</span>}
        </div>
      ))}
    </div>
  );
}

function MemoryDot({ card }: CardBodyProps) {
  const view = memoryChannel.useValue(card.id);
  const { isConnected } = useHubEvents();
  const online = view?.summary?.online ?? false;
  return <StatusDot color={online && isConnected ? '--accent' : '--text-muted'} glow={online} title={memoryDotTitle(online, isConnected)} />;
}

function MemoryBack({ card, flip, beginMove }: CardBodyProps) {
  const s = memoryChannel.useValue(card.id)?.summary ?? null;
  const figure = (n: number | undefined) => (s ? String(n) : '—');
  return (
    <SuiteBack
      label="◈ NEUROVEL"
      flip={flip}
      beginMove={beginMove}
      sections={[
        {
          heading: '',
          rows: [
            { label: 'MEMORIES', value: figure(s?.memories) },
            { label: 'READS', value: figure(s?.reads) },
            { label: 'WRITES', value: figure(s?.writes) },
            s?.online ? { label: 'STATUS', value: 'ONLINE', color: '--accent' } : { label: 'STATUS', value: 'OFFLINE', color: '--danger' },
          ],
        },
      ]}
    />
  );
}

export const memoryFaces: CardFaces = { body: MemoryBody, back: MemoryBack, extra: MemoryDot, title: fixedTitle('Neurovel') };

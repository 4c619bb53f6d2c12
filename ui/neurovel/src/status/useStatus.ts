// The Status page's live state: five checks on their own timers and the uptime's second tick, all
// started when the page is shown and stopped when it goes; answers arriving later land nowhere.
import { useEffect, useRef, useState } from 'react';
import { useAlive } from '@belmorix/kit';
import { errorText } from '@belmorix/kit';
import { useInterval } from '../useInterval.ts';
import { invoke, type Embedding, type Pipeline, type Stats } from './commands.ts';

export const blinkMs = 200;

// A light lit for a moment: `blink` lights it again and restarts its moment.
function useBlink(): [boolean, () => void] {
  const [lit, setLit] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout>>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  const blink = () => {
    clearTimeout(timer.current);
    setLit(true);
    timer.current = setTimeout(() => setLit(false), blinkMs);
  };
  return [lit, blink];
}

export interface StatusState {
  running: boolean;
  // Why the last health check failed (no server beside a foreign PostgreSQL, say); null while running.
  healthError: string | null;
  uptime: number;
  stats: Stats | null;
  pipeline: Pipeline | null;
  embedding: Embedding | null;
  hubConfigured: boolean;
  // null while a hub check is under way.
  hubConnected: boolean | null;
  rx: boolean;
  tx: boolean;
  serverStopped: () => void;
}

export function useStatus(): StatusState {
  const alive = useAlive();
  const [running, setRunning] = useState(false);
  const [healthError, setHealthError] = useState<string | null>(null);
  const [uptimeStart, setUptimeStart] = useState<number | null>(null);
  const [now, setNow] = useState(0);
  const [stats, setStats] = useState<Stats | null>(null);
  const [pipeline, setPipeline] = useState<Pipeline | null>(null);
  const [embedding, setEmbedding] = useState<Embedding | null>(null);
  const [hubConfigured, setHubConfigured] = useState(false);
  const [hubConnected, setHubConnected] = useState<boolean | null>(null);
  // Counts the times the hub became connected, so the TX rhythm restarts after every hub check even
  // when its passing "checking" state is never drawn.
  const [connections, setConnections] = useState(0);
  const previousChunks = useRef<number | null>(null);
  const [rx, blinkRx] = useBlink();
  const [tx, blinkTx] = useBlink();

  const whileShown =
    <T>(apply: (value: T) => void) =>
    (value: T) => {
      if (alive.current) apply(value);
    };

  const serverStopped = () => {
    setRunning(false);
    setUptimeStart(null);
  };

  const checkHealth = () =>
    invoke('get_health').then(
      whileShown(() => {
        setRunning(true);
        setHealthError(null);
        setUptimeStart((start) => start ?? Date.now());
      }),
      whileShown((error: unknown) => {
        serverStopped();
        setHealthError(errorText(error));
      }),
    );

  const checkStats = () =>
    invoke('get_stats').then(
      whileShown((next: Stats) => {
        setStats(next);
        const total = next.total_chunks ?? null;
        if (previousChunks.current !== null && total !== previousChunks.current) blinkRx();
        previousChunks.current = total;
      }),
      () => {},
    );

  const checkPipeline = () => invoke('get_pipeline_status').then(whileShown(setPipeline), () => {});
  const checkEmbedding = () => invoke('get_embedding_status').then(whileShown(setEmbedding), () => {});

  const notConfigured = whileShown(() => setHubConfigured(false));
  const checkHub = () =>
    invoke('get_pellmoor_config').then((config) => {
      if (!alive.current) return;
      if (!config.configured) return setHubConfigured(false);
      setHubConfigured(true);
      setHubConnected(null);
      invoke('check_pellmoor_health').then(
        whileShown((connected: boolean) => {
          setHubConnected(connected);
          if (connected) setConnections((n) => n + 1);
        }),
        notConfigured,
      );
    }, notConfigured);

  // In this order when the page is shown, then each on its own timer.
  useInterval(checkHealth, 3000, { now: true });
  useInterval(checkStats, 10000, { now: true });
  useInterval(checkPipeline, 10000, { now: true });
  useInterval(checkHub, 30000, { now: true });
  useInterval(checkEmbedding, 5000, { now: true });
  useInterval(() => setNow(Date.now()), 1000);
  useInterval(blinkTx, 3000, { on: hubConfigured && hubConnected === true, restart: connections });

  return {
    running,
    healthError,
    uptime: uptimeStart === null ? 0 : Math.max(0, Math.floor((now - uptimeStart) / 1000)),
    stats,
    pipeline,
    embedding,
    hubConfigured,
    hubConnected,
    rx,
    tx: tx && hubConfigured && hubConnected === true,
    serverStopped,
  };
}

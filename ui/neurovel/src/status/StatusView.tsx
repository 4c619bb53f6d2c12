// The Status page: the server's health, statistics and pipeline, the hub link, the embedding model,
// a restart button and the front panel's lights.
import type { PageProps } from '../pages.tsx';
import { invoke } from './commands.ts';
import { EmbeddingBlock } from './EmbeddingBlock.tsx';
import { ModemPanel } from './ModemPanel.tsx';
import { useStatus } from './useStatus.ts';

export const uptimeText = (s: number) =>
  `Uptime: ${Math.floor(s / 3600)}h ${Math.floor((s % 3600) / 60)}m ${s % 60}s`;

const hubWords = (connected: boolean | null) =>
  connected === null ? 'Connecting…' : connected ? 'Connected' : 'Not Connected';
const hubTone = (connected: boolean | null) => (connected === null ? 'grey' : connected ? 'green' : 'red');

export function StatusView({ navigate }: PageProps) {
  const status = useStatus();
  const { stats, pipeline, embedding } = status;
  const restart = () =>
    invoke('restart_server').then(status.serverStopped, (error) => console.error('Failed to restart:', error));
  return (
    <div className="page">
      <h2>Server Status</h2>
      <div className="status-row">
        <span className={`dot ${status.running ? 'green' : 'red'}`} />
        {status.running ? 'Running' : 'Offline'}
      </div>
      {!status.running && status.healthError && (
        <p className="status-error" role="alert">
          {status.healthError}
        </p>
      )}
      {status.hubConfigured && (
        <div className="status-row hub-row">
          <span className={`dot ${hubTone(status.hubConnected)}`} />
          <span className="hub-state">Hub {hubWords(status.hubConnected)}</span>
        </div>
      )}
      {status.running && <p className="stat">{uptimeText(status.uptime)}</p>}
      {stats && (
        <>
          <p className="stat">Chunks: {stats.total_chunks}</p>
          <p className="stat">Sessions: {stats.total_sessions}</p>
          <p className="stat">Embedding: {stats.embedding_backend}</p>
          <p className="stat">Database: {stats.db_backend}</p>
        </>
      )}
      {pipeline && pipeline.pipeline !== 'disabled' && (
        <>
          <p className="stat">
            Pipeline: {(pipeline.pending_bronze ?? 0) > 0 ? `${pipeline.pending_bronze} pending` : 'idle'}
          </p>
          <p className="stat">Processed today: {pipeline.processed_today}</p>
        </>
      )}
      {status.running && embedding && <EmbeddingBlock embedding={embedding} onChange={() => navigate('settings')} />}
      <button type="button" className="btn" onClick={restart}>
        Restart Server
      </button>
      <ModemPanel status={status} />
    </div>
  );
}

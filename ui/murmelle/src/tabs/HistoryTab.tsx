import { useEffect, useState } from 'react';
import { invoke, type HistoryEntry } from '../commands.ts';
import { toConsole } from '../console.ts';
import { capitalised } from '../format.ts';

export function HistoryTab() {
  const [entries, setEntries] = useState<HistoryEntry[]>([]);
  const [query, setQuery] = useState('');

  useEffect(() => {
    let gone = false;
    const answer = query !== '' ? invoke('search_history', { query }) : invoke('get_transcription_history', { limit: 100 });
    answer.then((list) => gone || setEntries(list), toConsole);
    return () => {
      gone = true;
    };
  }, [query]);

  const clearAll = () => invoke('clear_transcription_history').then(() => setEntries([]), toConsole);

  return (
    <div className="tab">
      <div className="history-header">
        <h2 className="section-title">Transcription History</h2>
        <button type="button" className="btn btn-danger" onClick={clearAll}>
          Clear All
        </button>
      </div>
      <input
        type="text"
        aria-label="Search history"
        className="text-field search"
        placeholder="Search history..."
        value={query}
        onChange={(e) => setQuery(e.target.value)}
      />
      {entries.length === 0 ? (
        <p className="empty">No history yet. Start dictating to see your transcriptions here.</p>
      ) : (
        entries.map((entry) => (
          <div key={entry.id} className="history-card">
            <div className="history-text">{entry.text}</div>
            <div className="history-meta">
              <span>{new Date(entry.timestamp).toLocaleString()}</span>
              <span>{capitalised(entry.mode)}</span>
            </div>
          </div>
        ))
      )}
    </div>
  );
}

// The embedding model the server needs: ready, on its way, or to be downloaded from where.
import type { Embedding } from './commands.ts';
import { invoke } from './commands.ts';
import { publicModelHost } from '../modelHost.ts';

export const downloadUrl = (e: Embedding) => e.download_url || `${publicModelHost}/${e.model ?? ''}/resolve/main/onnx/model.onnx`;

export function EmbeddingBlock({ embedding, onChange }: { embedding: Embedding; onChange: () => void }) {
  const [tone, words] = embedding.downloaded
    ? ['green', 'Embedding model ready']
    : embedding.downloading
      ? ['orange', 'Downloading model…']
      : ['red', 'Embedding model not downloaded'];
  return (
    <div className="embedding">
      <div className="status-row">
        <span className={`dot ${tone}`} />
        <span className="embedding-state">{words}</span>
        {!embedding.downloaded && !embedding.downloading && (
          // The embedding check reports the download; its answer is not waited for.
          <button type="button" className="btn embedding-download" onClick={() => invoke('download_embedding_model').catch(() => {})}>
            Download
          </button>
        )}
      </div>
      {!embedding.downloaded && (
        <>
          <div className="embedding-url-row">
            <span className="embedding-url">{downloadUrl(embedding)}</span>
            <button type="button" className="btn embedding-change" onClick={onChange}>
              Change
            </button>
          </div>
          {embedding.last_error && <p className="embedding-error">Error: {embedding.last_error}</p>}
        </>
      )}
    </div>
  );
}

// The inbox folder, scanned on demand.
import { useState } from 'react';
import { invoke, type ScanResult } from '../commands.ts';

export function InboxPanel() {
  const [scanning, setScanning] = useState(false);
  const [result, setResult] = useState<ScanResult | null>(null);

  const scan = async () => {
    setScanning(true);
    setResult(null);
    try {
      setResult(await invoke('scan_inbox'));
    } catch (e) {
      setResult({ scanned: 0, imported: 0, skipped: 0, errors: [{ file: '', error: String(e) }] });
    }
    setScanning(false);
  };

  return (
    <section className="import-panel wide">
      <h2 className="panel-title">Inbox Auto-Import</h2>
      <p className="inbox-text">
        Drop <code>.md</code> or <code>.csv</code> files into <code>~/KnowledgeBase/inbox/</code> and they will be
        imported automatically. Inbox files are imported as <b>global</b> scope with no project.
      </p>
      <button type="button" className="btn primary" disabled={scanning} onClick={() => void scan()}>
        {scanning ? 'Scanning…' : 'Scan Inbox Now'}
      </button>
      {result && (
        <div className="scan-result">
          <div>
            Scanned: {result.scanned} · Imported: {result.imported} · Skipped: {result.skipped}
          </div>
          {(result.errors ?? []).map((e, i) => (
            <div key={i} className="scan-error">
              {e.file}: {e.error}
            </div>
          ))}
        </div>
      )}
    </section>
  );
}

// Export of the database to a file, and its restore from one after a confirmation.
import { useState } from 'react';
import { errorText } from '@belmorix/kit';
import { invoke } from './commands.ts';
import { Hint } from './Message.tsx';

export function BackupSection({ exportPath, setExportPath }: { exportPath: string; setExportPath: (path: string) => void }) {
  const [exporting, setExporting] = useState(false);
  const [exportMessage, setExportMessage] = useState<string | null>(null);
  const [importPath, setImportPath] = useState('');
  const [confirming, setConfirming] = useState(false);
  const [restoring, setRestoring] = useState(false);
  const [importMessage, setImportMessage] = useState<string | null>(null);

  const runExport = async () => {
    setExporting(true);
    setExportMessage(null);
    try {
      setExportMessage(await invoke('export_database', { path: exportPath.trim() }));
    } catch (error) {
      setExportMessage(`Error: ${errorText(error)}`);
    }
    setExporting(false);
  };

  const restore = async () => {
    setRestoring(true);
    setImportMessage(null);
    try {
      setImportMessage(await invoke('import_database', { path: importPath.trim() }));
      setConfirming(false);
    } catch (error) {
      setImportMessage(`Error: ${errorText(error)}`);
    }
    setRestoring(false);
  };

  return (
    <>
      <h3 className="section-header">Backup &amp; Restore</h3>
      <div className="setting stacked" style={{ gap: 6 }}>
        <label>Export (Backup)</label>
        <input className="facts-input" aria-label="Export (Backup)" value={exportPath} onChange={(e) => setExportPath(e.target.value)} />
        <button className="btn primary flush" disabled={exporting || exportPath.trim() === ''} onClick={() => void runExport()}>
          {exporting ? 'Exporting…' : 'Export'}
        </button>
        <Hint text={exportMessage} style={{ marginTop: 4 }} />
      </div>
      <div className="setting stacked" style={{ gap: 6, marginTop: 8 }}>
        <label>Import (Restore)</label>
        <input
          className="facts-input"
          placeholder="/path/to/neurovel-backup.sql"
          value={importPath}
          onChange={(e) => {
            setImportPath(e.target.value);
            setConfirming(false);
            setImportMessage(null);
          }}
        />
        {confirming ? (
          <div className="restart-notice confirm full">
            This will overwrite all existing data. Are you sure?
            <div className="confirm-line">
              <button className="apply-btn" disabled={restoring} onClick={() => void restore()}>
                {restoring ? 'Restoring…' : 'Confirm Restore'}
              </button>
              <button className="btn small-cancel" disabled={restoring} onClick={() => setConfirming(false)}>
                Cancel
              </button>
            </div>
          </div>
        ) : (
          <button className="btn flush" disabled={importPath.trim() === ''} onClick={() => setConfirming(true)}>
            Restore
          </button>
        )}
        <Hint text={importMessage} style={{ marginTop: 4 }} />
      </div>
    </>
  );
}

// The Import tab: single files and a git repository side by side, the inbox below them.
import { GitPanel } from './GitPanel.tsx';
import { InboxPanel } from './InboxPanel.tsx';
import { UploadPanel } from './UploadPanel.tsx';

export function ImportView() {
  return (
    <div className="import-layout">
      <UploadPanel />
      <GitPanel />
      <InboxPanel />
    </div>
  );
}

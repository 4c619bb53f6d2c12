// The page tree of this window: the memory browser alone in its own window, the frame elsewhere.
import { App } from './App.tsx';
import { MemoryBrowser } from './pages.tsx';
import { windowLabel } from './windowLabel.ts';

export function Root({ label = windowLabel() }: { label?: string }) {
  return label === 'memories-browser' ? <MemoryBrowser /> : <App />;
}

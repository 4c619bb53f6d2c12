// The pages of the main window in the bar's order, and the memory browser's page tree. Each page
// folder plugs its view in here.
import type { ComponentType } from 'react';
import { MemoriesView } from './memories/MemoriesView.tsx';
import { StatusView } from './status/StatusView.tsx';
import { SpecsView } from './specs/SpecsView.tsx';
import { SettingsView } from './settings/SettingsView.tsx';

export type PageKey = 'status' | 'memories' | 'specs' | 'settings';

// What the frame hands a page: only the Status page uses it, to open another page.
export interface PageProps {
  navigate: (page: PageKey) => void;
}

export const pages: { key: PageKey; label: string; View: ComponentType<PageProps> }[] = [
  { key: 'status', label: 'Status', View: StatusView },
  { key: 'memories', label: 'Memories', View: MemoriesView },
  { key: 'specs', label: 'Specs', View: SpecsView },
  { key: 'settings', label: 'Settings', View: SettingsView },
];

export { MemoryBrowser } from './memories/MemoryBrowser.tsx';

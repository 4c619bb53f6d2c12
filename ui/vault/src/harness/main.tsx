// Renders the unlocked view over the in-memory vault, for looking at and clicking through.
import { createRoot } from 'react-dom/client';
import { VaultBrowser } from '../browser/VaultBrowser.tsx';
import { useFakeVault } from './fakeVault.ts';

function Harness() {
  return <VaultBrowser {...useFakeVault()} />;
}

createRoot(document.getElementById('root')!).render(<Harness />);

import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { installDragRegions } from './dragRegion.ts';
import { ErrorBoundary } from './ErrorBoundary.tsx';
import { VaultApp } from './VaultApp.tsx';
import './vault.css';

installDragRegions();

// The boundary shows what it caught; the console stays free of whatever a message might hold.
createRoot(document.getElementById('root')!, { onCaughtError: () => {} }).render(
  <StrictMode>
    <ErrorBoundary>
      <VaultApp />
    </ErrorBoundary>
  </StrictMode>,
);

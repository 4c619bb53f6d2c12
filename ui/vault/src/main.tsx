import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';

// The frame the vault's interface renders into.
createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <main />
  </StrictMode>,
);

import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import './canvas.css';

// The frame the board is drawn into; the board itself comes with the card model.
createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <main className="board" />
  </StrictMode>,
);

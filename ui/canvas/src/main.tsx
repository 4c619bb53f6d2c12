import { invoke, listen, listenBytes } from '@belmorix/bridge';
import '@xyflow/react/dist/base.css';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { App } from './App.tsx';
import { withOrderedPaneWrites } from './document/orderedPaneWrites.ts';
import { installSkins } from './look/skins.ts';
import './canvas.css';

// The skins' variables are in place before the first frame is drawn.
installSkins(document);

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <App invoke={withOrderedPaneWrites(invoke)} listen={listen} listenBytes={listenBytes} />
  </StrictMode>,
);

// The canvas window: the top bar, the board area with its toolbar and settings drawer, and the
// status bar. The window can be dragged by its top bar only, so the back end is told whenever the
// pointer enters or leaves it and whenever the board is pressed.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { Board } from './board/Board.tsx';
import { CanvasProvider } from './board/canvasContext.tsx';
import type { Invoke, Listen, ListenBytes } from './document/backEnd.ts';
import { logFailure } from './document/log.ts';
import type { Size } from './document/types.ts';
import { useCanvasDocument } from './document/useCanvasDocument.ts';
import { HubLinkWidget } from './hub/HubLinkWidget.tsx';
import { HubEventStoreProvider } from './hub/useHubEvents.tsx';
import { applyLook } from './look/applyLook.ts';
import { SettingsDrawer } from './settings/SettingsDrawer.tsx';
import { Toolbar } from './toolbar/Toolbar.tsx';

export interface AppProps {
  invoke: Invoke;
  listen: Listen;
  listenBytes: ListenBytes;
}

export function App({ invoke, listen, listenBytes }: AppProps) {
  const area = useRef<HTMLDivElement>(null);
  const box = () => area.current?.getBoundingClientRect();
  const { doc, ops, loaded, viewRevision, saveProblem } = useCanvasDocument({
    invoke,
    listen,
    boardArea: (): Size | null => {
      const b = box();
      return b && b.width > 0 && b.height > 0 ? { width: b.width, height: b.height } : null;
    },
    boardOffset: () => ({ x: box()?.left ?? 0, y: box()?.top ?? 0 }),
    windowSize: () => ({ width: window.innerWidth, height: window.innerHeight }),
  });
  const [settingsOpen, setSettingsOpen] = useState(false);
  const services = useMemo(() => ({ invoke, listen, listenBytes, ops }), [invoke, listen, listenBytes, ops]);

  const { themeId, skinId, terminalAlpha, customColors, showNavigator } = doc;
  useEffect(() => {
    applyLook(document.documentElement, { themeId, skinId, terminalAlpha, customColors });
  }, [themeId, skinId, terminalAlpha, customColors]);
  // The window's chrome keeps its props while the board pans, so a pan draws none of it again.
  const look = useMemo(
    () => ({ themeId, skinId, terminalAlpha, customColors, showNavigator }),
    [themeId, skinId, terminalAlpha, customColors, showNavigator],
  );
  const toggleSettings = useCallback(() => setSettingsOpen((open) => !open), []);
  const closeSettings = useCallback(() => setSettingsOpen(false), []);

  const movable = (value: boolean) => {
    invoke('set_window_movable', { movable: value }).catch((e: unknown) => logFailure('set_window_movable', e));
  };
  const terminals = doc.cards.filter((c) => c.type === 'terminal').length;

  return (
    <HubEventStoreProvider invoke={invoke} listen={listen}>
      <div className="app">
        <header className="top-bar glass" onPointerEnter={() => movable(true)} onPointerLeave={() => movable(false)}>
          <span className="top-bar-counts">
            {terminals} terminals · {doc.cards.length} cards
          </span>
          <div className="hub-link-slot">
            <HubLinkWidget invoke={invoke} />
          </div>
        </header>
        <main className="board-area" ref={area} onPointerDown={() => movable(false)}>
          {/* The stored board replaces the document when it is read: a card added or a look chosen
              before then would be lost, so the toolbar and the drawer come with the board. */}
          {loaded && (
            <>
              <CanvasProvider services={services} doc={doc}>
                <Board doc={doc} ops={ops} viewRevision={viewRevision} />
              </CanvasProvider>
              <Toolbar
                settingsOpen={settingsOpen}
                onAdd={ops.addCard}
                onArrangeGrid={ops.arrangeGrid}
                onArrangeHorizontal={ops.arrangeHorizontal}
                onToggleSettings={toggleSettings}
              />
              <SettingsDrawer open={settingsOpen} look={look} invoke={invoke} onClose={closeSettings} setLook={ops.setLook} />
            </>
          )}
        </main>
        <footer className="status-bar glass">
          <strong className="status-brand">Termvale</strong>
          <span>{terminals} sessions</span>
          <span className="status-hint">drag title · corner to resize · trackpad to pan/zoom</span>
          {saveProblem !== null && (
            <span className="status-problem" role="alert" title={saveProblem}>
              ⚠ {saveProblem}
            </span>
          )}
        </footer>
      </div>
    </HubEventStoreProvider>
  );
}

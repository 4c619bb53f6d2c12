// The one holder of the canvas document. It starts from the first-launch document, applies the
// saved one once the back end has answered, saves half a second after every later change, and
// runs the application-wide listeners. Every operation reads the latest document through a
// reference, so two calls in one event, or a listener that fires between renders, never act on a
// stale copy.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import type { Invoke, Listen, Unlisten } from './backEnd.ts';
import { firstLaunchDocument, initialCounters } from './defaults.ts';
import { onFileDrop, onInject, onPaneExited } from './listeners.ts';
import { applyStoredDocument, forgetStoredToken, type ChatToken } from './load.ts';
import { logFailure } from './log.ts';
import * as op from './operations.ts';
import { createSaveScheduler } from './save.ts';
import type { CanvasDocument, CanvasView, CardRecord, CardType, ModuleKey, Size } from './types.ts';

export interface CanvasDocumentOptions {
  invoke: Invoke;
  listen: Listen;
  // The board area's size in pixels, or null before it is laid out.
  boardArea: () => Size | null;
  // Where the board area's top-left corner lies in the window, in pixels.
  boardOffset: () => { x: number; y: number };
  // The window's inner size.
  windowSize: () => Size;
  saveDelayMs?: number;
}

export interface CanvasOps {
  addCard(type: CardType): void;
  closeCard(id: string): void;
  moveCard(id: string, x: number, y: number): void;
  resizeCard(id: string, width: number, height: number, x: number, y: number): void;
  flipCard(id: string): void;
  pinCard(id: string): void;
  unpinCard(id: string): void;
  setLayer(id: string, n: number): void;
  renameCard(id: string, name: string): void;
  setCardProject(id: string, projectId: string): void;
  toggleModule(id: string, key: ModuleKey): void;
  updateCard(id: string, change: Partial<CardRecord>): void;
  setRecipe(id: string, text: string): void;
  focusCard(id: string, fromProjectBrowser?: boolean): void;
  addWire(fromCardId: string, fromPort: string, toCardId: string, toPort: string): void;
  removeWire(id: string): void;
  addProject(): void;
  renameProject(id: string, name: string): void;
  setProjectColor(id: string, color: string): void;
  toggleProject(id: string): void;
  // A gesture's view is already the viewport's; any other is applied to it (viewRevision).
  setView(view: CanvasView, fromGesture: boolean): void;
  setLook(look: op.LookChange): void;
  arrangeGrid(): void;
  arrangeHorizontal(): void;
}

export interface CanvasDocumentState {
  doc: CanvasDocument;
  ops: CanvasOps;
  // The saved document has been asked for and applied, or found unusable.
  loaded: boolean;
  // Counts the views set other than by a gesture: the board applies the view to its viewport
  // whenever this changes.
  viewRevision: number;
  // Why the board is not being saved, while it is not.
  saveProblem: string | null;
}

export function useCanvasDocument(options: CanvasDocumentOptions): CanvasDocumentState {
  const latest = useRef(options);
  useLayoutEffect(() => {
    latest.current = options;
  });
  const [doc, setDoc] = useState(() => firstLaunchDocument(options.windowSize()));
  const docRef = useRef(doc);
  const counters = useRef(initialCounters());
  const [loaded, setLoaded] = useState(false);
  const loadedRef = useRef(false);
  const [viewRevision, setViewRevision] = useState(0);
  // The document as loading left it when nothing was applied: not a change, so not saved.
  const atLoad = useRef<CanvasDocument | null>(null);
  const mounted = useRef(false);
  const loadStarted = useRef(false);

  const invoke = useCallback<Invoke>((command, args) => latest.current.invoke(command, args), []);
  const [saveProblem, setSaveProblem] = useState<string | null>(null);
  const [scheduler] = useState(() => createSaveScheduler(invoke, options.saveDelayMs, setSaveProblem));

  const commit = useCallback((next: CanvasDocument) => {
    if (next === docRef.current) return;
    docRef.current = next;
    setDoc(next);
  }, []);
  const viewMoved = useCallback(() => setViewRevision((n) => n + 1), []);

  const ops = useMemo<CanvasOps>(() => {
    const change = (operation: (doc: CanvasDocument) => CanvasDocument) => commit(operation(docRef.current));
    return {
      addCard(type) {
        const added = op.addCard(docRef.current, counters.current, type, latest.current.boardArea());
        counters.current = added.counters;
        commit(added.doc);
      },
      closeCard(id) {
        const closed = op.closeCard(docRef.current, id);
        commit(closed.doc);
        if (closed.closePane !== null) {
          invoke('close_pane', { id: closed.closePane }).catch((e: unknown) => logFailure(`close_pane ${id}`, e));
        }
      },
      moveCard: (id, x, y) => change((d) => op.moveCard(d, id, x, y)),
      resizeCard: (id, width, height, x, y) => change((d) => op.resizeCard(d, id, width, height, x, y)),
      flipCard: (id) => change((d) => op.flipCard(d, id)),
      pinCard: (id) => change((d) => op.pinCard(d, id)),
      unpinCard: (id) => change((d) => op.unpinCard(d, id)),
      setLayer: (id, n) => change((d) => op.setLayer(d, id, n)),
      renameCard: (id, name) => change((d) => op.renameCard(d, id, name)),
      setCardProject: (id, projectId) => change((d) => op.setCardProject(d, id, projectId)),
      toggleModule: (id, key) => change((d) => op.toggleModule(d, id, key)),
      updateCard: (id, partial) => change((d) => op.updateCard(d, id, partial)),
      setRecipe: (id, text) => change((d) => op.setRecipe(d, id, text)),
      focusCard: (id, fromProjectBrowser = false) => change((d) => op.focusCard(d, id, fromProjectBrowser)),
      addWire: (fromCardId, fromPort, toCardId, toPort) =>
        change((d) => op.addWire(d, fromCardId, fromPort, toCardId, toPort)),
      removeWire: (id) => change((d) => op.removeWire(d, id)),
      addProject() {
        const added = op.addProject(docRef.current, counters.current);
        counters.current = added.counters;
        commit(added.doc);
      },
      renameProject: (id, name) => change((d) => op.renameProject(d, id, name)),
      setProjectColor: (id, color) => change((d) => op.setProjectColor(d, id, color)),
      toggleProject: (id) => change((d) => op.toggleProject(d, id)),
      setView(view, fromGesture) {
        change((d) => op.setView(d, view));
        if (!fromGesture) viewMoved();
      },
      setLook: (look) => change((d) => op.setLook(d, look)),
      arrangeGrid() {
        change(op.arrangeGrid);
        viewMoved();
      },
      arrangeHorizontal() {
        change(op.arrangeHorizontal);
        viewMoved();
      },
    };
  }, [commit, invoke, viewMoved]);

  // The keychain takes each token found in the document; the record lets it go only then.
  const storeToken = useCallback(
    (token: ChatToken) =>
      invoke('set_chat_token', { cardId: token.cardId, token: token.token }).then(
        () => {
          if (mounted.current) commit(forgetStoredToken(docRef.current, token));
        },
        (e: unknown) => logFailure(`set_chat_token ${token.cardId}`, e),
      ),
    [commit, invoke],
  );

  const load = useCallback(async () => {
    let text: string | null = null;
    try {
      const answer = await invoke('load_canvas_state');
      if (typeof answer === 'string') text = answer;
    } catch (e) {
      logFailure('load_canvas_state', e);
    }
    if (!mounted.current) return;
    const result = applyStoredDocument(text, docRef.current, counters.current, latest.current.windowSize());
    counters.current = result.counters;
    if (result.setAside) scheduler.setAsideFirst();
    if (result.applied) {
      commit(result.doc);
      viewMoved();
    } else {
      atLoad.current = docRef.current;
    }
    loadedRef.current = true;
    setLoaded(true);
    for (const token of result.tokens) void storeToken(token);
  }, [commit, invoke, scheduler, storeToken, viewMoved]);

  useEffect(() => {
    mounted.current = true;
    if (!loadStarted.current) {
      loadStarted.current = true;
      void load();
    }
    return () => {
      mounted.current = false;
      scheduler.cancel();
    };
  }, [load, scheduler]);

  useEffect(() => {
    if (loaded && doc !== atLoad.current) scheduler.changed(doc);
  }, [doc, loaded, scheduler]);

  useEffect(() => {
    let live = true;
    const unlistens: Unlisten[] = [];
    const on = (event: string, handler: (payload: unknown) => void) => {
      latest.current.listen(event, (e) => handler(e.payload)).then(
        (unlisten) => {
          if (live) unlistens.push(unlisten);
          else unlisten();
        },
        (e: unknown) => logFailure(`listening to ${event}`, e),
      );
    };
    on('pane-exited', (payload) => onPaneExited(docRef.current, payload, invoke));
    on('murmelle:inject', (payload) => void onInject(docRef.current, payload, invoke));
    on('window:file-drop', (payload) => {
      const target = onFileDrop(docRef.current, payload, latest.current.boardOffset(), invoke);
      if (target !== null) ops.focusCard(target);
    });
    // The window is closing: what is not saved yet would be lost.
    on('canvas:save-now', () => {
      if (loadedRef.current) scheduler.saveNow(docRef.current);
    });
    return () => {
      live = false;
      for (const unlisten of unlistens) unlisten();
    };
  }, [invoke, ops, scheduler]);

  return { doc, ops, loaded, viewRevision, saveProblem };
}

// What a card's body reaches beyond its own record: the back end, every document operation, and
// the document apart from its view (projects, other cards). Two contexts, so a body that only acts
// (the operations are stable) is not drawn again at every change of the document; and the view,
// which changes at every frame of a pan, is left out, so panning draws no card again.
import { createContext, useContext, useRef, type ReactNode } from 'react';
import type { Invoke, Listen, ListenBytes } from '../document/backEnd.ts';
import type { CanvasDocument } from '../document/types.ts';
import type { CanvasOps } from '../document/useCanvasDocument.ts';

export interface CanvasServices {
  invoke: Invoke;
  listen: Listen;
  listenBytes: ListenBytes;
  ops: CanvasOps;
}

export type BoardDocument = Omit<CanvasDocument, 'canvasView'>;

const ServicesContext = createContext<CanvasServices | null>(null);
const DocumentContext = createContext<BoardDocument | null>(null);

const sameApartFromView = (a: CanvasDocument, b: CanvasDocument) =>
  (Object.keys(b) as (keyof CanvasDocument)[]).every((key) => key === 'canvasView' || a[key] === b[key]) &&
  Object.keys(a).length === Object.keys(b).length;

// The document last handed to the cards, kept while only the view changes.
function useDocumentApartFromView(doc: CanvasDocument): BoardDocument {
  const kept = useRef(doc);
  if (!sameApartFromView(kept.current, doc)) kept.current = doc;
  return kept.current;
}

export function CanvasProvider({ services, doc, children }: { services: CanvasServices; doc: CanvasDocument; children: ReactNode }) {
  const boardDoc = useDocumentApartFromView(doc);
  return (
    <ServicesContext.Provider value={services}>
      <DocumentContext.Provider value={boardDoc}>{children}</DocumentContext.Provider>
    </ServicesContext.Provider>
  );
}

export function useCanvasServices(): CanvasServices {
  const services = useContext(ServicesContext);
  if (!services) throw new Error('a card body is drawn outside the canvas');
  return services;
}

export function useCanvasDocumentContext(): BoardDocument {
  const doc = useContext(DocumentContext);
  if (!doc) throw new Error('a card body is drawn outside the canvas');
  return doc;
}

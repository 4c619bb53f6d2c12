// What a card's body reaches beyond its own record: the back end, every document operation, and
// the whole document (projects, other cards). Two contexts, so a body that only acts (the
// operations are stable) is not drawn again at every change of the document.
import { createContext, useContext, type ReactNode } from 'react';
import type { Invoke, Listen } from '../document/backEnd.ts';
import type { CanvasDocument } from '../document/types.ts';
import type { CanvasOps } from '../document/useCanvasDocument.ts';

export interface CanvasServices {
  invoke: Invoke;
  listen: Listen;
  ops: CanvasOps;
}

const ServicesContext = createContext<CanvasServices | null>(null);
const DocumentContext = createContext<CanvasDocument | null>(null);

export function CanvasProvider({ services, doc, children }: { services: CanvasServices; doc: CanvasDocument; children: ReactNode }) {
  return (
    <ServicesContext.Provider value={services}>
      <DocumentContext.Provider value={doc}>{children}</DocumentContext.Provider>
    </ServicesContext.Provider>
  );
}

export function useCanvasServices(): CanvasServices {
  const services = useContext(ServicesContext);
  if (!services) throw new Error('a card body is drawn outside the canvas');
  return services;
}

export function useCanvasDocumentContext(): CanvasDocument {
  const doc = useContext(DocumentContext);
  if (!doc) throw new Error('a card body is drawn outside the canvas');
  return doc;
}

// The store around the board and the hook its readers call. Outside the provider a reader sees an
// empty list and no connection.
import { createContext, useContext, useEffect, useState, useSyncExternalStore, type ReactNode } from 'react';
import type { Invoke, Listen } from '../document/backEnd.ts';
import { HubEventStore, noHubEvents, type HubEvents } from './HubEventStore.ts';

const StoreContext = createContext<HubEventStore | null>(null);

export function HubEventStoreProvider({ invoke, listen, children }: { invoke: Invoke; listen: Listen; children: ReactNode }) {
  const [store] = useState(() => new HubEventStore(invoke, listen));
  useEffect(() => {
    store.start();
    return () => store.stop();
  }, [store]);
  return <StoreContext.Provider value={store}>{children}</StoreContext.Provider>;
}

const noStore = {
  subscribe: () => () => {},
  snapshot: () => noHubEvents,
};

export function useHubEvents(): HubEvents {
  const store = useContext(StoreContext) ?? noStore;
  return useSyncExternalStore(store.subscribe, store.snapshot);
}

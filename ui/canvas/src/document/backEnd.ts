// The back end as the document's code calls it: the bridge's invoke and listen fit these, and a
// test hands in recording stand-ins.
export type Invoke = (command: string, args?: Record<string, unknown>) => Promise<unknown>;
export type Unlisten = () => void;
export type Listen = (event: string, handler: (event: { payload: unknown }) => void) => Promise<Unlisten>;
// A bytes event (a pane's output) read as its bytes, on a stream of its own.
export type ListenBytes = (event: string, handler: (bytes: Uint8Array) => void) => Promise<Unlisten>;

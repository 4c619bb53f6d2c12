// Identifiers of workspaces, splits and panes. One generator serves every mux card of the page, so
// two cards never hand the back end the same pane id; the counter makes ids made within the same
// millisecond differ, the time makes them differ from those of an earlier start of the page.
export interface IdSource {
  next(prefix: string): string;
}

export function createIdSource(now: () => number = Date.now): IdSource {
  let counter = 0;
  return {
    next(prefix) {
      const id = `${prefix}-${counter}-${now().toString(36)}`;
      counter += 1;
      return id;
    },
  };
}

export const muxIds: IdSource = createIdSource();

export const workspaceId = (ids: IdSource) => ids.next('ws');
export const splitId = (ids: IdSource) => ids.next('sp');
// A pane id is also the id of its pane in the back end.
export const paneId = (ids: IdSource, cardId: string) => ids.next(`mux-${cardId}`);

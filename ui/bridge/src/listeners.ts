// A page's listeners by event name, for the event socket and the bytes stream alike. Each add()
// keeps a wrapper object of its own, so one function listened twice is unlistened once per call;
// the handlers of an event are handed out as a copy, as a handler may unlisten (itself or others)
// while it is called.
export class Listeners<H> {
  private readonly byEvent = new Map<string, Set<{ handler: H }>>();

  // The events listened to.
  get size(): number {
    return this.byEvent.size;
  }

  // Answers the listener's removal, which tells whether that listener was still there.
  add(event: string, handler: H): () => boolean {
    const entry = { handler };
    let set = this.byEvent.get(event);
    if (!set) this.byEvent.set(event, (set = new Set()));
    set.add(entry);
    return () => {
      const of = this.byEvent.get(event);
      if (!of?.delete(entry)) return false;
      if (of.size === 0) this.byEvent.delete(event);
      return true;
    };
  }

  of(event: string): H[] {
    return [...(this.byEvent.get(event) ?? [])].map((e) => e.handler);
  }

  clear(): void {
    this.byEvent.clear();
  }
}

// What the emulator needs of a browser and jsdom lacks: media queries, a resize observer (this one
// reports when the test says the container changed), 2D canvases (none: the emulator then draws
// with the DOM), and the page's task scheduler (on the timers, which the tests fake).
import { vi } from 'vitest';

const observers = new Set<ResizeObserverStandIn>();

class ResizeObserverStandIn {
  private readonly targets = new Set<Element>();
  constructor(private readonly callback: ResizeObserverCallback) {}
  observe(target: Element) {
    this.targets.add(target);
    observers.add(this);
  }
  unobserve(target: Element) {
    this.targets.delete(target);
  }
  disconnect() {
    this.targets.clear();
    observers.delete(this);
  }
  report() {
    const entries = [...this.targets].map((target) => ({ target }) as ResizeObserverEntry);
    if (entries.length > 0) this.callback(entries, this as unknown as ResizeObserver);
  }
}

export function installBrowserStandIns(): void {
  vi.stubGlobal('ResizeObserver', ResizeObserverStandIn);
  vi.stubGlobal('matchMedia', (media: string) => ({
    matches: false,
    media,
    onchange: null,
    addListener() {},
    removeListener() {},
    addEventListener() {},
    removeEventListener() {},
    dispatchEvent: () => false,
  }));
  vi.stubGlobal('scheduler', {
    postTask: (work: () => void) => new Promise((resolve) => setTimeout(() => resolve(work()), 0)),
  });
  HTMLCanvasElement.prototype.getContext = (() => null) as typeof HTMLCanvasElement.prototype.getContext;
}

// Every observed container changed size.
export function resizeAll(): void {
  for (const observer of [...observers]) observer.report();
}

export const observing = () => observers.size;

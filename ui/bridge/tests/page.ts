// Puts the test page at an address, as a navigation would, so the next import of the bridge
// loads afresh and reads that address.
import { vi } from 'vitest';

declare const jsdom: { reconfigure(options: { url: string }): void };

export function navigate(url: string): void {
  jsdom.reconfigure({ url });
  vi.resetModules();
}

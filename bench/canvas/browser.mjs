// Debian's Chromium through the ui workspace's playwright-core, with the flags the browser tests
// use (read from their module, so the two never drift apart).
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const ui = fileURLToPath(new URL('../../ui/', import.meta.url));
const { chromium } = createRequire(ui)('playwright-core');

function testFlags() {
  const source = readFileSync(`${ui}testing/src/browser.ts`, 'utf8');
  const list = /chromiumFlags = \[([^\]]*)\]/.exec(source);
  const path = /chromiumPath = '([^']+)'/.exec(source);
  if (!list || !path) throw new Error('ui/testing/src/browser.ts no longer names chromiumPath and chromiumFlags');
  return { executablePath: path[1], args: [...list[1].matchAll(/'([^']+)'/g)].map((m) => m[1]) };
}

export function openBrowser() {
  return chromium.launch({ ...testFlags(), headless: true });
}

// The comparison emulator: @xterm/xterm alone, with the terminal card's options, add-ons and style
// (taken from the card's own source), in a box of the card's size given as ?width=&height=. It
// fetches feed.bin into memory first; run() then writes it in 4 096-byte chunks and answers the
// milliseconds until its last row, the prompt given as ?prompt=, is drawn.
import { FitAddon } from '@xterm/addon-fit';
import { WebLinksAddon } from '@xterm/addon-web-links';
import { Terminal } from '@xterm/xterm';
import '@xterm/xterm/css/xterm.css';
import '../../../ui/canvas/src/cards/terminal/terminal.css';
import { terminalOptions } from '../../../ui/canvas/src/cards/terminal/terminalOptions.ts';
import { installTerminalProbe } from '../terminal_probe.mjs';

const chunkBytes = 4096;
const drawnWithinMs = 300000;

installTerminalProbe();
const query = new URLSearchParams(location.search);
const element = document.getElementById('terminal');
element.style.width = `${query.get('width')}px`;
element.style.height = `${query.get('height')}px`;

const terminal = new Terminal(terminalOptions);
const fit = new FitAddon();
terminal.loadAddon(fit);
terminal.loadAddon(new WebLinksAddon());
terminal.open(element);
fit.fit();

const feed = fetch('./feed.bin').then(async (response) => {
  if (!response.ok) throw new Error(`feed.bin: HTTP ${response.status}`);
  return new Uint8Array(await response.arrayBuffer());
});

window.__bare = {
  size: () => ({ rows: terminal.rows, cols: terminal.cols }),
  ready: () => feed.then(() => true),
  async run() {
    const bytes = await feed;
    const drawn = window.__terminalProbe.whenLastRowReads('.xterm-rows', query.get('prompt'), drawnWithinMs);
    const start = performance.now();
    for (let at = 0; at < bytes.length; at += chunkBytes) terminal.write(bytes.subarray(at, at + chunkBytes));
    return (await drawn) - start;
  },
};

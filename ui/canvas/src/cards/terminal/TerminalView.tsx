// One emulator bound to one back-end pane: typed keys go to the pane, its output comes back as
// bytes, and its size follows the container. The pane outlives the view: a new view for the same
// pane replays the pane's last output instead of starting a second shell.
import { FitAddon } from '@xterm/addon-fit';
import { WebLinksAddon } from '@xterm/addon-web-links';
import { Terminal } from '@xterm/xterm';
import '@xterm/xterm/css/xterm.css';
import { useEffect, useRef } from 'react';
import { useCanvasServices } from '../../board/canvasContext.tsx';
import type { Invoke, ListenBytes } from '../../document/backEnd.ts';
import { logFailure } from '../../document/log.ts';
import { base64Bytes, utf8Bytes } from './bytes.ts';
import { blinkCursor } from './cursorBlink.ts';
import { filterKey } from './keyFilter.ts';
import { createPasteSequence } from './pasteSequence.ts';
import { subscribeBytes } from './subscribe.ts';
import { terminalOptions } from './terminalOptions.ts';
import './terminal.css';

export interface TerminalHandle {
  terminal: Terminal;
  fit: FitAddon;
}

export interface TerminalViewProps {
  paneId: string;
  className?: string;
  // Every output chunk of the pane, as it arrives.
  onOutput?: () => void;
  // The emulator once it is open, null once it is gone.
  onHandle?: (handle: TerminalHandle | null) => void;
}

export function TerminalView({ paneId, className, onOutput, onHandle }: TerminalViewProps) {
  const { invoke, listenBytes } = useCanvasServices();
  const container = useRef<HTMLDivElement>(null);
  // The latest callbacks, so a new callback does not re-create the emulator.
  const callbacks = useRef({ onOutput, onHandle });
  callbacks.current = { onOutput, onHandle };

  useEffect(() => {
    const element = container.current;
    if (!element) return;
    const view = openTerminal(element, paneId, invoke, listenBytes, () => callbacks.current.onOutput?.());
    callbacks.current.onHandle?.(view.handle);
    return () => {
      callbacks.current.onHandle?.(null);
      view.dispose();
    };
  }, [paneId, invoke, listenBytes]);

  return <div ref={container} className={className ? `terminal-view ${className}` : 'terminal-view'} data-pane-id={paneId} />;
}

function openTerminal(element: HTMLElement, id: string, invoke: Invoke, listenBytes: ListenBytes, output: () => void): { handle: TerminalHandle; dispose(): void } {
  // The cursor blinks by cursorBlink.ts, not by the emulator's CSS animation.
  const terminal = new Terminal({ ...terminalOptions, cursorBlink: false });
  const fit = new FitAddon();
  terminal.loadAddon(fit);
  terminal.loadAddon(new WebLinksAddon());
  terminal.open(element);
  let disposed = false;

  const write = (bytes: number[]) => invoke('write_pane', { id, data: bytes });
  const send = (bytes: number[]) => {
    write(bytes).catch((e: unknown) => logFailure('write_pane', e));
  };
  terminal.onData((data) => send(utf8Bytes(data)));
  // Mouse reports beyond what UTF-8 can carry come one byte per character.
  terminal.onBinary((data) => send(Array.from(data, (c) => c.charCodeAt(0) & 0xff)));

  const paste = createPasteSequence({
    write,
    readClipboard: () => invoke('clipboard_read_text'),
    bracketed: () => terminal.modes.bracketedPasteMode,
  });
  // Capturing, so the emulator's own paste never runs and the text is written once.
  const onPaste = (e: ClipboardEvent) => {
    e.preventDefault();
    e.stopPropagation();
    void paste.paste(e.clipboardData?.getData('text/plain'));
  };
  element.addEventListener('paste', onPaste, true);
  terminal.attachCustomKeyEventHandler((e) => {
    const verdict = filterKey(e, paste.inProgress);
    if (verdict === 'emulator') return true;
    if (verdict === 'paste') {
      e.preventDefault();
      void paste.paste(undefined);
    } else if (verdict === 'hold-enter') {
      e.preventDefault();
      paste.holdEnter();
    }
    return false;
  });

  const blink = blinkCursor(element);
  // The emulator keeps what it is handed in order and parses it in slices of its own, so a flood
  // is handed over as it comes, each piece as large as the stream read it.
  const show = (bytes: Uint8Array) => terminal.write(bytes, () => blink.restart());
  // The pane's output as bytes on a stream of its own, not as Base64 events: a browser reads a
  // flood several times faster so.
  const stopOutput = subscribeBytes(listenBytes, `pty-output-${id}`, (bytes) => {
    show(bytes);
    output();
  });

  // Once the container has its size: the pane that already printed something runs and its output
  // is shown again; otherwise (or when its buffer cannot be read) it is created at the fitted size.
  const replayOrCreate = async () => {
    fit.fit();
    const { rows, cols } = terminal;
    const buffer = await invoke('get_pane_buffer', { id }).catch((e: unknown) => logFailure('get_pane_buffer', e));
    if (disposed) return;
    const bytes = base64Bytes(buffer);
    // After the output that came before it, which the emulator holds in order.
    if (bytes.length > 0) return show(bytes);
    await invoke('create_pane', { id, rows, cols }).catch((e: unknown) => logFailure('create_pane', e));
  };
  const frame = requestAnimationFrame(() => void replayOrCreate());

  const observer = new ResizeObserver(() => {
    if (disposed) return;
    fit.fit();
    invoke('resize_pane', { id, rows: terminal.rows, cols: terminal.cols }).catch((e: unknown) => logFailure('resize_pane', e));
  });
  observer.observe(element);

  return {
    handle: { terminal, fit },
    dispose() {
      disposed = true;
      cancelAnimationFrame(frame);
      stopOutput();
      blink.dispose();
      observer.disconnect();
      element.removeEventListener('paste', onPaste, true);
      terminal.dispose();
    },
  };
}

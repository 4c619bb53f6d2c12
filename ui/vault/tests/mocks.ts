// The shell modules the views reach, replaced at the module boundary; each test file registers
// them with vi.mock. The emoji library's picker becomes two buttons that answer as it does.
import { vi } from 'vitest';

export const shell = {
  chooseFolder: vi.fn<() => Promise<string | string[] | null>>(),
  invoke: vi.fn<(command: string, args?: unknown) => Promise<unknown>>(),
};

export const dialogModule = () => ({ open: () => shell.chooseFolder() });
export const windowModule = () => ({ getCurrentWindow: () => ({ startDragging: () => Promise.resolve() }) });
export const commandsModule = () => ({
  invoke: (command: string, args?: unknown) => shell.invoke(command, args),
  listen: () => Promise.resolve(() => {}),
});

export const emojiModule = () => ({
  Picker: class {
    constructor(props: { onEmojiSelect: (e: { native: string }) => void; theme: string }) {
      const root = document.createElement('div');
      root.dataset.theme = props.theme;
      for (const native of ['🦊', '🔥']) {
        const b = document.createElement('button');
        b.textContent = native;
        b.addEventListener('click', () => props.onEmojiSelect({ native }));
        root.appendChild(b);
      }
      return root;
    }
  },
});

// A clipboard the page may write and read.
export function fakeClipboard() {
  let text = '';
  const clipboard = {
    writeText: vi.fn((value: string) => {
      text = value;
      return Promise.resolve();
    }),
    readText: vi.fn(() => Promise.resolve(text)),
    get text() {
      return text;
    },
    set text(value: string) {
      text = value;
    },
  };
  Object.defineProperty(navigator, 'clipboard', { value: clipboard, configurable: true });
  return clipboard;
}

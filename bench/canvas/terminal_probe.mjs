// What the terminal benchmark watches inside a page: the emulator's rows as they are drawn (the
// text of the DOM renderer's row elements) and the time of the last key pressed. The same
// function runs in the canvas page (handed to the browser by the driver) and in the bare emulator
// page (imported), so it keeps to itself: no names from outside it.
export function installTerminalProbe() {
  const rowText = (row) => row.textContent.replace(/\u00a0/g, ' ').trimEnd();
  const lastRowOf = (rows) => {
    for (let i = rows.children.length - 1; i >= 0; i--) {
      const text = rowText(rows.children[i]);
      if (text) return text;
    }
    return '';
  };
  const probe = {
    // performance.now() of the last keydown the page saw, as the event was made.
    keyAt: null,
    pending: null,
    // The last row with anything on it, or null while `selector` matches no rows.
    lastRow(selector) {
      const rows = document.querySelector(selector);
      return rows ? lastRowOf(rows) : null;
    },
    // Resolves with the time of the first change to the rows after which the last row with
    // anything on it reads `wanted`; rejects, naming what it read, after `timeoutMs`.
    whenLastRowReads(selector, wanted, timeoutMs) {
      const rows = document.querySelector(selector);
      if (!rows) return Promise.reject(new Error(`no emulator rows match ${selector}`));
      return new Promise((resolve, reject) => {
        const observer = new MutationObserver(() => {
          if (lastRowOf(rows) !== wanted) return;
          const at = performance.now();
          observer.disconnect();
          clearTimeout(timer);
          resolve(at);
        });
        const timer = setTimeout(() => {
          observer.disconnect();
          reject(new Error(`the last row read ${JSON.stringify(lastRowOf(rows))}, not ${JSON.stringify(wanted)}, after ${timeoutMs} ms`));
        }, timeoutMs);
        observer.observe(rows, { childList: true, subtree: true, characterData: true });
      });
    },
    // Before a key press: watch for the row it should draw.
    arm(selector, wanted, timeoutMs) {
      probe.keyAt = null;
      probe.pending = probe.whenLastRowReads(selector, wanted, timeoutMs);
      // Seen by the caller's await; a rejection before it is not an unhandled one.
      probe.pending.catch(() => {});
    },
    // After it: milliseconds from the key press to that row drawn.
    async sincePress() {
      const drawnAt = await probe.pending;
      if (probe.keyAt === null) throw new Error('the page saw no keydown');
      return drawnAt - probe.keyAt;
    },
  };
  addEventListener('keydown', (e) => (probe.keyAt = e.timeStamp), true);
  window.__terminalProbe = probe;
}

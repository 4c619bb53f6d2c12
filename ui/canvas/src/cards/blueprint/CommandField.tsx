// The one-line field in which a step's command is edited. Enter or leaving it ends with its text,
// Escape ends without; whichever comes first counts, so the blur that follows either adds nothing.
import { useRef, useState } from 'react';

export function CommandField({ initial, onDone }: { initial: string; onDone(text: string | null): void }) {
  const [text, setText] = useState(initial);
  const done = useRef(false);
  const finish = (value: string | null) => {
    if (done.current) return;
    done.current = true;
    onDone(value);
  };
  return (
    <input
      className="bp-command-field"
      autoFocus
      spellCheck={false}
      placeholder="$ command…"
      value={text}
      onChange={(e) => setText(e.target.value)}
      onKeyDown={(e) => {
        if (e.key === 'Enter') finish(text);
        else if (e.key === 'Escape') finish(null);
      }}
      onBlur={() => finish(text)}
    />
  );
}

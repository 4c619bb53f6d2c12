// The terminal card's title: its name, renamed in place by a double-click.
import { useRef, useState, type KeyboardEvent } from 'react';
import { useCanvasServices } from '../../board/canvasContext.tsx';
import type { CardBodyProps } from '../../document/cardKinds.ts';
import type { CardRecord } from '../../document/types.ts';
import { stopPress } from './stopPress.ts';
import { committedName } from './titleEdit.ts';

export function TerminalTitle({ card }: CardBodyProps) {
  const [editing, setEditing] = useState(false);
  if (editing) return <TitleField card={card} onDone={() => setEditing(false)} />;
  return (
    <span className="terminal-title" title="Double-click to rename" onDoubleClick={() => setEditing(true)}>
      {card.name}
    </span>
  );
}

// Starts from the current name; Enter or leaving the field renames, Escape keeps the name.
function TitleField({ card, onDone }: { card: CardRecord; onDone(): void }) {
  const { ops } = useCanvasServices();
  const [text, setText] = useState(card.name);
  // Enter and Escape end editing before the field's blur arrives; that blur must not commit again.
  const open = useRef(true);

  const leave = (commit: boolean) => {
    if (!open.current) return;
    open.current = false;
    const name = commit ? committedName(text, card.name) : null;
    if (name !== null) ops.renameCard(card.id, name);
    onDone();
  };
  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    e.stopPropagation();
    if (e.key === 'Enter') leave(true);
    else if (e.key === 'Escape') leave(false);
  };

  return (
    <input
      className="terminal-title-field"
      aria-label="Card name"
      autoFocus
      value={text}
      onChange={(e) => setText(e.target.value)}
      onKeyDown={onKeyDown}
      onBlur={() => leave(true)}
      {...stopPress}
    />
  );
}

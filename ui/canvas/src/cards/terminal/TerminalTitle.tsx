// The terminal card's title: its name, renamed in place by a double-click.
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { useCanvasServices } from '../../board/canvasContext.tsx';
import type { CardBodyProps } from '../../document/cardKinds.ts';
import { stopPress } from './stopPress.ts';
import { committedName } from './titleEdit.ts';

export function TerminalTitle({ card }: CardBodyProps) {
  const { ops } = useCanvasServices();
  const [editing, setEditing] = useState(false);
  const [text, setText] = useState(card.name);
  // Enter and Escape end editing before the field's blur arrives; that blur must not commit again.
  const open = useRef(false);

  useEffect(() => {
    if (!editing) setText(card.name);
  }, [card.name, editing]);

  const begin = () => {
    open.current = true;
    setText(card.name);
    setEditing(true);
  };
  const leave = (commit: boolean) => {
    if (!open.current) return;
    open.current = false;
    const name = commit ? committedName(text, card.name) : null;
    if (name !== null) ops.renameCard(card.id, name);
    else setText(card.name);
    setEditing(false);
  };
  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    e.stopPropagation();
    if (e.key === 'Enter') leave(true);
    else if (e.key === 'Escape') leave(false);
  };

  if (!editing) {
    return (
      <span className="terminal-title" title="Double-click to rename" onDoubleClick={begin}>
        {card.name}
      </span>
    );
  }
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

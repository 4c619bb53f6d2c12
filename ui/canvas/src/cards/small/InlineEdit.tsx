// A text edited in place: Enter or leaving the input hands the text over, Escape gives up. Either
// ends the edit once: the blur that follows Enter or Escape (the input goes away) is not a second one.
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import './inlineEdit.css';

export interface InlineEditProps {
  initial: string;
  className?: string;
  onDone(text: string): void;
  onCancel(): void;
}

export function InlineEdit({ initial, className, onDone, onCancel }: InlineEditProps) {
  const [text, setText] = useState(initial);
  const input = useRef<HTMLInputElement>(null);
  const ended = useRef(false);
  useEffect(() => {
    input.current?.focus();
    input.current?.select();
  }, []);

  const end = (finish: () => void) => {
    if (ended.current) return;
    ended.current = true;
    finish();
  };
  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'Enter') end(() => onDone(text));
    else if (e.key === 'Escape') end(onCancel);
  };

  return (
    <input
      ref={input}
      className={className ? `inline-edit ${className}` : 'inline-edit'}
      value={text}
      spellCheck={false}
      onChange={(e) => setText(e.target.value)}
      onKeyDown={onKeyDown}
      onBlur={() => end(() => onDone(text))}
    />
  );
}

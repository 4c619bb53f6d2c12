// The emoji picker drawn over the whole page at a fixed place, with its data built into the
// interface (nothing is downloaded). A click beside it closes it.
import { useEffect, useRef } from 'react';
import { createPortal } from 'react-dom';
import data from '@emoji-mart/data/sets/15/native.json';
import { Picker } from 'emoji-mart';

export interface PickerPosition {
  top: number;
  left: number;
}

interface EmojiPickerProps {
  position: PickerPosition;
  onPick: (emoji: string) => void;
  onClose: () => void;
}

export function EmojiPicker({ position, onPick, onClose }: EmojiPickerProps) {
  const host = useRef<HTMLDivElement>(null);
  const pick = useRef(onPick);
  pick.current = onPick;

  useEffect(() => {
    const picker = new Picker({
      data,
      theme: 'dark',
      onEmojiSelect: (emoji: { native: string }) => pick.current(emoji.native),
    }) as unknown as HTMLElement;
    host.current?.appendChild(picker);
    return () => picker.remove();
  }, []);

  return createPortal(
    <>
      <div className="emoji-layer" onClick={onClose} style={{ position: 'fixed', inset: 0, zIndex: 1000 }} />
      <div
        ref={host}
        className="emoji-picker"
        onClick={(e) => e.stopPropagation()}
        style={{ position: 'fixed', top: position.top, left: position.left, zIndex: 1001 }}
      />
    </>,
    document.body,
  );
}

// Where the picker opens for an anchor: `dy` below it, moved `dx` from its left edge.
export function pickerBelow(anchor: Element, dy: number, dx = 0): PickerPosition {
  const r = anchor.getBoundingClientRect();
  return { top: r.bottom + dy, left: r.left + dx };
}

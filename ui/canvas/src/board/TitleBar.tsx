// A card's title bar: close dot, title, the kind's own controls, pin and flip. A press on the bar
// outside its buttons starts moving the card.
import { FlipHorizontal2, Pin } from 'lucide-react';
import type { PointerEvent, ReactNode } from 'react';

export interface TitleBarProps {
  title: ReactNode;
  pinned: boolean;
  showClose: boolean;
  extra?: ReactNode;
  onClose(): void;
  onPin(): void;
  // Left out for a kind without a back side: no flip button.
  onFlip?: () => void;
  onPressTitle(e: PointerEvent): void;
}

export function TitleBar({ title, pinned, showClose, extra, onClose, onPin, onFlip, onPressTitle }: TitleBarProps) {
  const pinLabel = pinned ? 'Unpin from viewport' : 'Pin to viewport';
  return (
    <header className="card-title-bar" onPointerDown={onPressTitle}>
      {showClose && <button type="button" className="card-close" title="Close" aria-label="Close" onClick={onClose} />}
      <span className="card-title">{title}</span>
      {extra !== undefined && extra !== null && <div className="card-extra">{extra}</div>}
      <button
        type="button"
        className={pinned ? 'card-button card-pin pinned' : 'card-button card-pin'}
        title={pinLabel}
        aria-label={pinLabel}
        aria-pressed={pinned}
        onClick={onPin}
      >
        <Pin size={12} />
      </button>
      {onFlip && <FlipButton onFlip={onFlip} />}
    </header>
  );
}

export function FlipButton({ onFlip }: { onFlip(): void }) {
  return (
    <button type="button" className="card-button" title="Flip card" aria-label="Flip card" onClick={onFlip}>
      <FlipHorizontal2 size={12} />
    </button>
  );
}

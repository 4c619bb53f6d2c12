// The frame every card kind sits in: title bar, body, back side, resize handles. It draws the
// kind's body and back (or empty faces) and turns between them; kinds this build does not know
// are not drawn at all.
import type { CSSProperties } from 'react';
import { cardFaces } from '../cards/faces.ts';
import { kindOf, type CardBodyProps, type CardKind } from '../document/cardKinds.ts';
import type { CardType } from '../document/types.ts';
import type { CardRecord } from '../document/types.ts';
import { CardErrorBoundary } from './CardErrorBoundary.tsx';
import { ResizeHandles } from './ResizeHandles.tsx';
import { FlipButton, TitleBar } from './TitleBar.tsx';
import { useFrameGestures, type FrameCallbacks } from './useFrameGestures.ts';
import { useTurning } from './useTurning.ts';

export interface CardFrameProps extends FrameCallbacks {
  card: CardRecord;
  focused: boolean;
  // The view's scale for a card on the board, 1 for a pinned card.
  scale: number;
  showClose: boolean;
  zIndex?: number;
  onFocus(): void;
  onClose(): void;
  onFlip(): void;
  onPin(): void;
}

// Over the focused card (1) of its layer.
const movingStack = 2;

export function CardFrame(props: CardFrameProps) {
  const kind = kindOf(props.card);
  return kind ? <Frame kind={kind} {...props} /> : null;
}

function Frame({ kind, card, focused, scale, showClose, zIndex, onFocus, onClose, onFlip, onPin, onMove, onResize }: CardFrameProps & { kind: CardKind }) {
  // A move or resize focuses the card with its result, in the same change of the document.
  const focusing =
    <A extends unknown[]>(change: (...args: A) => void) =>
    (...args: A) => {
      if (!focused) onFocus();
      change(...args);
    };
  const { frame, active, beginMove, beginResize } = useFrameGestures(card, kind, scale, {
    onMove: focusing(onMove),
    onResize: focusing(onResize),
  });
  // A kind without a back side keeps its front whatever the record's flag says.
  const flipped = kind.flippable && card.flipped;
  const { turning, onTransitionEnd } = useTurning(flipped);
  const style: CSSProperties = {
    transform: `translate(${frame.x}px, ${frame.y}px)`,
    width: frame.width,
    height: frame.height,
    // A card on the board stands over the others of its layer while it moves, as it will once
    // focused.
    zIndex: active && zIndex !== undefined ? movingStack : zIndex,
  };
  const { body: Body, back: Back, title: Title, extra: Extra } = cardFaces[card.type as CardType] ?? {};
  const faceProps: CardBodyProps = { card, focused, scale, flip: onFlip, beginMove };
  return (
    <div
      className={['card', focused && 'focused', flipped && 'flipped', turning && 'turning', active && 'moving'].filter(Boolean).join(' ')}
      data-card-id={card.id}
      style={style}
      // On the click, not the press: a drag changes the document once, when it ends.
      onClickCapture={() => {
        if (!focused) onFocus();
      }}
    >
      <div className="card-turn" onTransitionEnd={onTransitionEnd}>
        <section className="card-face card-front" inert={flipped} aria-hidden={flipped}>
          <TitleBar
            title={Title ? <Title {...faceProps} /> : card.name}
            pinned={card.pinned === true}
            showClose={showClose}
            extra={Extra && <Extra {...faceProps} />}
            onClose={onClose}
            onPin={onPin}
            onFlip={kind.flippable ? onFlip : undefined}
            onPressTitle={beginMove}
          />
          <div className="card-body">
            {Body && (
              <CardErrorBoundary>
                <Body {...faceProps} />
              </CardErrorBoundary>
            )}
          </div>
        </section>
        <section className="card-face card-back" inert={!flipped} aria-hidden={!flipped}>
          {Back ? (
            <CardErrorBoundary>
              <Back {...faceProps} />
            </CardErrorBoundary>
          ) : (
            <div className="retro-plastic card-empty-back">
              <header className="retro-label card-back-header" onPointerDown={beginMove}>
                <span className="card-title">{card.name}</span>
                <FlipButton onFlip={onFlip} />
              </header>
            </div>
          )}
        </section>
      </div>
      <ResizeHandles variant={kind.resize} onPress={beginResize} />
    </div>
  );
}

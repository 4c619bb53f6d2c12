// The terminal card's back: its project, the suite modules switched on for it, and the session
// settings kept with it.
import type { CardBodyProps } from '../../document/cardKinds.ts';
import { FlipButton } from '../../board/TitleBar.tsx';
import { ModuleSwitches } from './ModuleSwitches.tsx';
import { ProjectPicker } from './ProjectPicker.tsx';
import { SessionFields } from './SessionFields.tsx';
import { stopPress } from './stopPress.ts';
import './terminalCard.css';

export function TerminalBack({ card, flip, beginMove }: CardBodyProps) {
  return (
    <div className="retro-plastic terminal-back">
      <header className="retro-label card-back-header" onPointerDown={beginMove}>
        <span className="card-title terminal-back-name">⬡ {card.name}</span>
        <span {...stopPress}>
          <FlipButton onFlip={flip} />
        </span>
      </header>
      <div className="terminal-back-sections">
        <ProjectPicker card={card} />
        <ModuleSwitches card={card} />
        <SessionFields card={card} />
      </div>
    </div>
  );
}

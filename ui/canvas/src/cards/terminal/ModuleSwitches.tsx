// The suite modules switched on for the card, one row and switch each.
import type { CSSProperties } from 'react';
import { useCanvasServices } from '../../board/canvasContext.tsx';
import type { CardRecord } from '../../document/types.ts';
import { BackSection } from './BackSection.tsx';
import { suiteModules } from './modules.ts';
import { stopPress } from './stopPress.ts';

export function ModuleSwitches({ card }: { card: CardRecord }) {
  const { ops } = useCanvasServices();
  return (
    <BackSection title="▲ Suite">
      {suiteModules.map(({ key, name, description, color }) => {
        const on = card.modules[key] === true;
        const tip = on ? 'Enabled — click to disable' : 'Disabled — click to enable';
        return (
          <div
            key={key}
            className={on ? 'terminal-module on' : 'terminal-module'}
            style={{ '--module-color': `var(${color}, #a78bfa)` } as CSSProperties}
          >
            <span className="terminal-module-dot" />
            <span className="terminal-module-text">
              <span className="terminal-module-name">{name}</span>
              <span className="terminal-module-description">{description}</span>
            </span>
            <button
              type="button"
              role="switch"
              className="terminal-module-switch"
              aria-label={name}
              aria-checked={on}
              title={tip}
              onClick={() => ops.toggleModule(card.id, key)}
              {...stopPress}
            >
              <span className="terminal-module-knob" />
            </button>
          </div>
        );
      })}
    </BackSection>
  );
}

// Where the card's shell should start and what it should run, kept with the card; an emptied field
// takes its key out of the record.
import { useCanvasServices } from '../../board/canvasContext.tsx';
import type { CardRecord } from '../../document/types.ts';
import { BackSection } from './BackSection.tsx';
import { stopPress } from './stopPress.ts';

const fields = [
  { key: 'cwd', label: 'Working directory', placeholder: '~/projects/myapp' },
  { key: 'startupCommand', label: 'Startup command', placeholder: 'npm run dev' },
] as const;

export function SessionFields({ card }: { card: CardRecord }) {
  const { ops } = useCanvasServices();
  return (
    <BackSection title="⌁ Session">
      {fields.map(({ key, label, placeholder }) => {
        const value = card[key];
        return (
          <label key={key} className="terminal-session-field">
            <span className="terminal-session-label">{label}</span>
            <input
              value={typeof value === 'string' ? value : ''}
              placeholder={placeholder}
              spellCheck={false}
              onChange={(e) => ops.updateCard(card.id, { [key]: e.target.value === '' ? undefined : e.target.value })}
              onKeyDown={(e) => e.stopPropagation()}
              {...stopPress}
            />
          </label>
        );
      })}
    </BackSection>
  );
}

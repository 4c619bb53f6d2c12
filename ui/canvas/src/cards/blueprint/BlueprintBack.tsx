// The card's back: the blueprint's name written into its text, two counts read from the text, and
// what starts the blueprint and what it is to start when done.
import { useEffect, useRef, useState } from 'react';
import { useCanvasDocumentContext, useCanvasServices } from '../../board/canvasContext.tsx';
import { FlipButton } from '../../board/TitleBar.tsx';
import type { CardBodyProps } from '../../document/cardKinds.ts';
import { filledLineCount, nodeEntryCount, pipelineNameOf } from './recipeFacts.ts';
import { setRecipeName } from './recipeEdits.ts';
import { recipeOf } from './useBlueprintRun.ts';
import './blueprint.css';

const savedMarkMs = 1500;

interface Choice {
  value: string;
  label: string;
}

function ChoiceField({ label, value, choices, onChange }: { label: string; value: unknown; choices: Choice[]; onChange(value: string | undefined): void }) {
  return (
    <label className="bp-back-field">
      <span className="bp-back-label">{label}</span>
      <select value={typeof value === 'string' ? value : ''} onChange={(e) => onChange(e.target.value === '' ? undefined : e.target.value)}>
        <option value="">— none —</option>
        {choices.map((c) => (
          <option key={c.value} value={c.value}>
            {c.label}
          </option>
        ))}
      </select>
    </label>
  );
}

export function BlueprintBack({ card, flip, beginMove }: CardBodyProps) {
  const { ops } = useCanvasServices();
  const { cards } = useCanvasDocumentContext();
  const text = recipeOf(card);
  const [name, setName] = useState(() => pipelineNameOf(text, card.name));
  const [saved, setSaved] = useState(false);
  const markTimer = useRef<ReturnType<typeof setTimeout>>(undefined);
  useEffect(() => () => clearTimeout(markTimer.current), []);

  const applyName = () => {
    ops.setRecipe(card.id, setRecipeName(recipeOf(card), name));
    setSaved(true);
    clearTimeout(markTimer.current);
    markTimer.current = setTimeout(() => setSaved(false), savedMarkMs);
  };
  const choice = (c: (typeof cards)[number]): Choice => ({ value: c.id, label: c.name });
  const terminals = cards.filter((c) => c.type === 'terminal').map(choice);
  const targets = cards.filter((c) => c.id !== card.id && (c.type === 'terminal' || c.type === 'blueprint')).map(choice);

  return (
    <div className="retro-plastic bp-back" onPointerDown={beginMove}>
      <header className="retro-label card-back-header">
        <span className="card-title">Blueprint Settings</span>
        <FlipButton onFlip={flip} />
      </header>
      <div className="bp-back-content">
        <div className="bp-back-mark">⚡</div>
        <section className="bp-back-section">
          <div className="bp-back-name">
            <label className="bp-back-field">
              <span className="bp-back-label">Pipeline Name</span>
              <input
                value={name}
                spellCheck={false}
                onChange={(e) => setName(e.target.value)}
                onKeyDown={(e) => {
                  if (e.key === 'Enter') applyName();
                }}
                onBlur={applyName}
              />
            </label>
            {saved && <span className="bp-back-saved">✓</span>}
          </div>
        </section>
        <section className="bp-back-section">
          <span className="bp-back-label">Recipe Stats</span>
          <div className="bp-back-tiles">
            <div className="bp-back-tile">
              <strong>{nodeEntryCount(text)}</strong>
              <span>Nodes</span>
            </div>
            <div className="bp-back-tile">
              <strong>{filledLineCount(text)}</strong>
              <span>Lines</span>
            </div>
          </div>
        </section>
        <section className="bp-back-section">
          <span className="bp-back-label">Connections</span>
          <ChoiceField
            label="Run when terminal exits"
            value={card.triggerFromCardId}
            choices={terminals}
            onChange={(id) => ops.updateCard(card.id, { triggerFromCardId: id })}
          />
          <ChoiceField
            label="When done, trigger"
            value={card.onCompleteTarget}
            choices={[{ value: 'drovel', label: 'Drovemark (submit goal)' }, ...targets]}
            onChange={(target) => ops.updateCard(card.id, { onCompleteTarget: target })}
          />
        </section>
      </div>
    </div>
  );
}

// Saved colour sets: save the current colours under a name, apply or delete a saved one, or go
// back to the default colours. The list is read when the drawer is first drawn and again after
// every save or delete.
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import type { Invoke } from '../document/backEnd.ts';
import type { CustomColors } from '../document/types.ts';
import { deleteCustomTheme, readCustomThemes, saveCustomTheme, type CustomTheme, type StoreResult } from '../look/customThemes.ts';

export interface CustomThemesProps {
  invoke: Invoke;
  colors: CustomColors;
  onApply(colors: CustomColors): void;
  onReset(): void;
}

export function CustomThemes({ invoke, colors, onApply, onReset }: CustomThemesProps) {
  const [themes, setThemes] = useState<CustomTheme[]>([]);
  const [error, setError] = useState<string | null>(null);
  const [name, setName] = useState<string | null>(null);
  const alive = useRef(true);

  const reread = async () => {
    const list = await readCustomThemes(invoke);
    if (alive.current) setThemes(list);
  };
  useEffect(() => {
    alive.current = true;
    void reread();
    return () => {
      alive.current = false;
    };
    // Read once when first drawn; saves and deletes read again themselves.
  }, []);

  const changed = async (result: Promise<StoreResult>) => {
    const { error: failure } = await result;
    if (!alive.current) return;
    setError(failure ?? null);
    await reread();
  };
  const save = () => {
    if (name === null) return;
    setName(null);
    void changed(saveCustomTheme(invoke, name, colors));
  };
  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'Enter') save();
    if (e.key === 'Escape') setName(null);
  };

  return (
    <>
      <div className="settings-row custom-theme-actions">
        {name === null ? (
          <button type="button" className="settings-button" onClick={() => setName('')}>
            + Save current as theme
          </button>
        ) : (
          <>
            <input
              className="theme-name"
              placeholder="Theme name…"
              aria-label="Theme name"
              autoFocus
              value={name}
              onChange={(e) => setName(e.target.value)}
              onKeyDown={onKeyDown}
            />
            <button type="button" className="settings-button" onClick={save}>
              Save
            </button>
            <button type="button" className="settings-button" onClick={() => setName(null)}>
              ✕
            </button>
          </>
        )}
        <button type="button" className="settings-button" title="Reset to defaults" aria-label="Reset to defaults" onClick={onReset}>
          ↺
        </button>
      </div>
      {error !== null && (
        <p className="settings-error" role="alert">
          {error}
        </p>
      )}
      {themes.map((theme) => (
        <div key={theme.name} className="custom-theme">
          <button type="button" className="custom-theme-name" onClick={() => onApply(theme.colors)}>
            {theme.name}
          </button>
          <button
            type="button"
            className="settings-button"
            title="Delete"
            aria-label="Delete"
            onClick={() => void changed(deleteCustomTheme(invoke, theme.name))}
          >
            ✕
          </button>
        </div>
      ))}
    </>
  );
}

// Creates a project: a name, an optional folder and one of the offered colours.
import { useState } from 'react';
import { chooseFolder } from './chooseFolder.ts';
import { PROJECT_COLORS } from './colors.ts';
import { errorText } from '@belmorix/kit';
import { DialogFooter, dialogTitle, fieldLabel, formCard, input, Overlay, secondaryButton } from './Overlay.tsx';

interface NewProjectModalProps {
  onSave: (name: string, path: string | null, color: string) => Promise<unknown>;
  onClose: () => void;
}

export function NewProjectModal({ onSave, onClose }: NewProjectModalProps) {
  const [name, setName] = useState('');
  const [path, setPath] = useState('');
  const [color, setColor] = useState(PROJECT_COLORS[0]);
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);

  const browse = async () => {
    try {
      const chosen = await chooseFolder();
      if (chosen !== null) setPath(chosen);
    } catch (e) {
      console.error('Browse error:', e);
    }
  };

  const create = async () => {
    if (name.trim() === '') {
      setError('Name is required');
      return;
    }
    setError('');
    setBusy(true);
    try {
      await onSave(name.trim(), path.trim() === '' ? null : path.trim(), color);
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  };

  return (
    <Overlay label="New Project" onClose={onClose} zIndex={100} card={{ ...formCard, maxWidth: 380 }}>
      <h2 style={dialogTitle}>New Project</h2>
      <label style={fieldLabel} htmlFor="project-name">
        Name
      </label>
      <input
        id="project-name"
        style={input}
        placeholder="my-project"
        autoFocus
        value={name}
        onChange={(e) => setName(e.target.value)}
        onKeyDown={(e) => e.key === 'Enter' && void create()}
      />
      <label style={fieldLabel} htmlFor="project-path">
        Path (optional)
      </label>
      <div style={{ display: 'flex', gap: 8 }}>
        <input
          id="project-path"
          style={input}
          placeholder="/Users/you/Source/my-project"
          value={path}
          onChange={(e) => setPath(e.target.value)}
        />
        <button type="button" style={secondaryButton} onClick={() => void browse()}>
          Browse…
        </button>
      </div>
      <span style={fieldLabel}>Color</span>
      <div style={{ display: 'flex', gap: 10 }}>
        {PROJECT_COLORS.map((c) => (
          <button
            key={c}
            type="button"
            aria-label={c}
            aria-pressed={c === color}
            onClick={() => setColor(c)}
            style={{
              width: 28,
              height: 28,
              borderRadius: '50%',
              background: c,
              border: `2px solid ${c === color ? '#fff' : 'transparent'}`,
              transition: 'border-color 0.15s',
              cursor: 'pointer',
            }}
          />
        ))}
      </div>
      <DialogFooter
        error={error}
        busy={busy}
        action="Create"
        busyAction="Creating..."
        onAction={() => void create()}
        onCancel={onClose}
      />
    </Overlay>
  );
}

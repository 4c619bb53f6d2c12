// The "New Spec" dialog over the page. Its fields belong to the page, so closing it keeps them.
import type { SpecCommands } from './commands.ts';
import { specTypes } from './kinds.ts';

export type NewSpec = SpecCommands['create_spec']['args'];

interface Props {
  fields: NewSpec;
  setFields: (fields: NewSpec) => void;
  // Why the last "Create Spec" failed; null when it did not.
  error: string | null;
  onCancel: () => void;
  onCreate: () => void;
}

export function CreateSpecForm({ fields, setFields, error, onCancel, onCreate }: Props) {
  const set = (part: Partial<NewSpec>) => setFields({ ...fields, ...part });
  const ready = fields.title.trim() !== '' && fields.project.trim() !== '';
  return (
    <div className="spec-overlay" onClick={(event) => event.target === event.currentTarget && onCancel()}>
      <div className="spec-dialog" role="dialog" aria-label="New Spec">
        <h3>New Spec</h3>
        <label>
          Title
          <input value={fields.title} placeholder="Spec title" onChange={(e) => set({ title: e.target.value })} />
        </label>
        <label>
          Description
          <textarea
            rows={3}
            value={fields.description}
            placeholder="What does this spec cover?"
            onChange={(e) => set({ description: e.target.value })}
          />
        </label>
        <label>
          Project
          <input value={fields.project} placeholder="Project name" onChange={(e) => set({ project: e.target.value })} />
        </label>
        <label>
          Type
          <select value={fields.specType} onChange={(e) => set({ specType: e.target.value })}>
            {specTypes.map((type) => (
              <option key={type.value} value={type.value}>
                {type.label}
              </option>
            ))}
          </select>
        </label>
        {error && (
          <p className="spec-error" role="alert">
            {error}
          </p>
        )}
        <div className="spec-dialog-buttons">
          <button className="btn" onClick={onCancel}>
            Cancel
          </button>
          <button className="btn primary" disabled={!ready} onClick={onCreate}>
            Create Spec
          </button>
        </div>
      </div>
    </div>
  );
}

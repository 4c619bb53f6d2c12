// The secret's fields: masked until revealed, copied on demand, and edited as a whole.
import { useState } from 'react';
import { ellipsis, input, linkButton, primaryButton, secondaryButton } from '../browser/Overlay.tsx';
import type { FieldMap } from '../browser/records.ts';
import { isSensitive, MASK } from './fields.ts';
import { card, secondaryText } from './styles.ts';
import type { useFields } from './useFields.ts';

interface FieldsCardProps {
  fields: ReturnType<typeof useFields>;
  busy: boolean;
  // Saves the whole edited map; true when it was stored.
  onSave: (fields: FieldMap) => Promise<boolean>;
}

export function FieldsCard({ fields, busy, onSave }: FieldsCardProps) {
  const { cache, revealed, copied, load, copy, toggleReveal } = fields;
  const [buffer, setBuffer] = useState<FieldMap | null>(null);
  const editing = buffer !== null;

  const startEditing = async () => {
    const loaded = await load();
    if (loaded) setBuffer({ ...loaded });
  };
  const save = async () => {
    if (buffer && (await onSave(buffer))) setBuffer(null);
  };

  const names = cache ? Object.keys(cache) : [];
  return (
    <section
      className="fields-card"
      style={{ ...card, border: `1px solid ${editing ? 'rgba(10,132,255,0.45)' : 'rgba(84,84,88,0.3)'}` }}
    >
      {editing ? (
        <>
          {Object.entries(buffer).map(([name, value]) => (
            <div key={name} style={{ marginBottom: 10 }}>
              <label style={{ display: 'block', fontSize: 12, color: secondaryText, marginBottom: 4 }} htmlFor={`edit-${name}`}>
                {name}
              </label>
              <input
                id={`edit-${name}`}
                style={{ ...input, fontFamily: isSensitive(name) ? 'monospace' : undefined }}
                value={value}
                autoComplete="off"
                spellCheck={false}
                onChange={(e) => setBuffer({ ...buffer, [name]: e.target.value })}
              />
            </div>
          ))}
          <div style={{ display: 'flex', gap: 8 }}>
            <button type="button" style={primaryButton(busy)} disabled={busy} onClick={() => void save()}>
              {busy ? 'Saving…' : 'Save'}
            </button>
            <button type="button" style={secondaryButton} onClick={() => setBuffer(null)}>
              Cancel
            </button>
          </div>
        </>
      ) : names.length === 0 ? (
        <button
          type="button"
          onClick={() => void load()}
          style={{ ...linkButton('#0a84ff', 13), display: 'block', width: '100%', textAlign: 'center' }}
        >
          Click to load fields
        </button>
      ) : (
        <>
          {names.map((name) => {
            const sensitive = isSensitive(name);
            return (
              <div
                key={name}
                className="field-row"
                onClick={() => void (sensitive ? toggleReveal(name) : copy(name))}
                style={{
                  display: 'flex',
                  alignItems: 'center',
                  justifyContent: 'space-between',
                  gap: 12,
                  padding: '6px 0',
                  cursor: 'pointer',
                }}
              >
                <span style={{ fontSize: 13, color: secondaryText }}>{name}</span>
                <span style={{ display: 'flex', alignItems: 'center', gap: 8, minWidth: 0 }}>
                  <span
                    className="field-value"
                    style={{
                      fontSize: 13,
                      maxWidth: 250,
                      ...ellipsis,
                      fontFamily: sensitive ? 'monospace' : undefined,
                    }}
                  >
                    {sensitive && !revealed.has(name) ? MASK : cache![name]}
                  </span>
                  <button
                    type="button"
                    onClick={(e) => {
                      e.stopPropagation();
                      void copy(name);
                    }}
                    style={linkButton('#0a84ff', 12)}
                  >
                    {copied === name ? 'Copied' : 'Copy'}
                  </button>
                </span>
              </div>
            );
          })}
          <button type="button" onClick={() => void startEditing()} style={{ ...linkButton('#0a84ff', 12), marginTop: 8 }}>
            Edit fields
          </button>
        </>
      )}
    </section>
  );
}

// Creates a secret from its kind's template of fields, plus any fields of the user's own.
import { useRef, useState } from 'react';
import {
  DialogFooter,
  dialogTitle,
  fieldLabel,
  formCard,
  input,
  linkButton,
  Overlay,
  secondaryButton,
} from '../browser/Overlay.tsx';
import { errorText } from '@belmorix/kit';
import type { FieldMap, NewSecretArgs, Origin, SecretKind } from '../browser/records.ts';
import { EmojiPicker, pickerBelow, type PickerPosition } from './EmojiPicker.tsx';
import {
  buildFieldMap,
  emptyTemplate,
  isMaskedInput,
  KINDS,
  newSecretError,
  parseTags,
  type CustomRow,
} from './fields.ts';

export interface AddSecretModalProps {
  onSave: (...args: NewSecretArgs) => Promise<unknown>;
  onClose: () => void;
}

const orange = '#ff9f0a';

export function AddSecretModal({ onSave, onClose }: AddSecretModalProps) {
  const iconButton = useRef<HTMLButtonElement>(null);
  const [name, setName] = useState('');
  const [icon, setIcon] = useState('');
  const [picker, setPicker] = useState<PickerPosition | null>(null);
  const [kind, setKind] = useState<SecretKind>('Password');
  const [template, setTemplate] = useState<FieldMap>(() => emptyTemplate('Password'));
  const [custom, setCustom] = useState<CustomRow[]>([]);
  const [aiAccessible, setAiAccessible] = useState(false);
  const [origin, setOrigin] = useState<Origin>('human');
  const [notes, setNotes] = useState('');
  const [tags, setTags] = useState('');
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);

  const chooseKind = (next: SecretKind) => {
    setKind(next);
    setTemplate(emptyTemplate(next));
  };
  const editCustom = (index: number, change: Partial<CustomRow>) =>
    setCustom((rows) => rows.map((row, i) => (i === index ? { ...row, ...change } : row)));

  const save = async () => {
    const fields = buildFieldMap(template, custom);
    const problem = newSecretError(name, fields);
    if (problem) {
      setError(problem);
      return;
    }
    setError('');
    setBusy(true);
    try {
      await onSave(name.trim(), kind, fields, parseTags(tags), aiAccessible, notes, null, icon || undefined, origin);
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  };

  const accessButton = (value: Origin, label: string) => {
    const chosen = origin === value;
    const look =
      value === 'shared'
        ? { color: orange, background: 'rgba(255,159,10,0.15)', border: `1px solid ${chosen ? orange : 'rgba(255,159,10,0.3)'}` }
        : {
            color: 'rgba(255,255,255,0.92)',
            background: 'rgba(255,255,255,0.08)',
            border: `1px solid ${chosen ? 'rgba(255,255,255,0.3)' : 'rgba(255,255,255,0.1)'}`,
          };
    return (
      <button
        type="button"
        aria-pressed={chosen}
        onClick={() => setOrigin(value)}
        style={{
          ...look,
          flex: 1,
          padding: '7px 10px',
          borderRadius: 8,
          fontWeight: chosen ? 600 : 400,
          opacity: chosen ? 1 : 0.5,
          cursor: 'pointer',
        }}
      >
        {label}
      </button>
    );
  };

  return (
    <Overlay
      label="Add Secret"
      onClose={onClose}
      zIndex={100}
      card={{ ...formCard, maxWidth: 480, maxHeight: '80vh', overflowY: 'auto' }}
    >
      <h2 style={dialogTitle}>Add Secret</h2>
      <div style={{ display: 'flex', gap: 12, alignItems: 'flex-end' }}>
        <div>
          <span style={{ ...fieldLabel, marginTop: 0 }}>Icon</span>
          <button
            ref={iconButton}
            type="button"
            aria-label="Icon"
            onClick={() => setPicker((open) => (open || !iconButton.current ? null : pickerBelow(iconButton.current, 6)))}
            style={{ ...secondaryButton, width: 52, height: 36, padding: 0 }}
          >
            {icon ? (
              <span style={{ fontSize: 22 }}>{icon}</span>
            ) : (
              <span style={{ fontSize: 16, color: 'rgba(255,255,255,0.35)' }}>😀</span>
            )}
          </button>
        </div>
        <div style={{ flex: 1 }}>
          <label style={{ ...fieldLabel, marginTop: 0 }} htmlFor="secret-name">
            Name
          </label>
          <input
            id="secret-name"
            style={input}
            placeholder="My secret"
            autoFocus
            value={name}
            onChange={(e) => setName(e.target.value)}
          />
        </div>
      </div>
      {picker && (
        <EmojiPicker
          position={picker}
          onPick={(emoji) => {
            setIcon(emoji);
            setPicker(null);
          }}
          onClose={() => setPicker(null)}
        />
      )}
      <label style={fieldLabel} htmlFor="secret-kind">
        Kind
      </label>
      <select id="secret-kind" style={input} value={kind} onChange={(e) => chooseKind(e.target.value as SecretKind)}>
        {KINDS.map((k) => (
          <option key={k} value={k}>
            {k}
          </option>
        ))}
      </select>
      <span style={fieldLabel}>Fields</span>
      {Object.entries(template).map(([field, value]) => (
        <div key={`${kind}-${field}`} style={{ marginBottom: 8 }}>
          <label style={{ display: 'block', fontSize: 11, marginBottom: 2 }} htmlFor={`template-${field}`}>
            {field}
          </label>
          <input
            id={`template-${field}`}
            style={input}
            type={isMaskedInput(field) ? 'password' : 'text'}
            placeholder={field}
            value={value}
            autoComplete="off"
            spellCheck={false}
            onChange={(e) => setTemplate((t) => ({ ...t, [field]: e.target.value }))}
          />
        </div>
      ))}
      {custom.map((row, i) => (
        <div key={i} className="custom-row" style={{ display: 'flex', gap: 8, marginBottom: 8 }}>
          <input
            style={{ ...input, width: '40%' }}
            placeholder="Field name"
            value={row.name}
            onChange={(e) => editCustom(i, { name: e.target.value })}
          />
          <input
            style={{ ...input, width: '60%' }}
            placeholder="Value"
            value={row.value}
            autoComplete="off"
            spellCheck={false}
            onChange={(e) => editCustom(i, { value: e.target.value })}
          />
        </div>
      ))}
      <button
        type="button"
        onClick={() => setCustom((rows) => [...rows, { name: '', value: '' }])}
        style={linkButton('#0a84ff', 12)}
      >
        + Add custom field
      </button>
      <label style={{ display: 'flex', alignItems: 'center', gap: 8, marginTop: 12, fontSize: 13 }}>
        <input type="checkbox" checked={aiAccessible} onChange={(e) => setAiAccessible(e.target.checked)} />
        Allow AI read access
      </label>
      <span style={fieldLabel}>AI Write Access</span>
      <div style={{ display: 'flex', gap: 8 }}>
        {accessButton('human', '🔒 Human Only')}
        {accessButton('shared', '⚠️ Shared')}
      </div>
      {origin === 'shared' && (
        <p
          className="shared-notice"
          style={{
            fontSize: 11,
            color: orange,
            background: 'rgba(255,159,10,0.1)',
            borderRadius: 8,
            padding: 8,
            margin: '8px 0 0',
          }}
        >
          ⚠️ Caution: AI agents can update this secret&apos;s values via MCP. Only use Shared for dynamic credentials you
          expect AI to rotate.
        </p>
      )}
      <label style={fieldLabel} htmlFor="secret-notes">
        Notes
      </label>
      <textarea
        id="secret-notes"
        style={{ ...input, minHeight: 60, resize: 'vertical' }}
        placeholder="Optional notes..."
        value={notes}
        onChange={(e) => setNotes(e.target.value)}
      />
      <label style={fieldLabel} htmlFor="secret-tags">
        Tags
      </label>
      <input
        id="secret-tags"
        style={input}
        placeholder="Comma-separated tags"
        value={tags}
        onChange={(e) => setTags(e.target.value)}
      />
      <DialogFooter
        error={error}
        busy={busy}
        action="Save"
        busyAction="Saving..."
        onAction={() => void save()}
        onCancel={onClose}
      />
    </Overlay>
  );
}

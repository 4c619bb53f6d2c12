// The one shape of both link blocks: heading with the link's health, hint, three stacked rows,
// "Save & Restart" and "Clear", and the block's message.
import type { ReactNode } from 'react';
import { Hint } from './Message.tsx';

export interface LinkRow {
  label: string;
  field: ReactNode;
}

export interface LinkBlockProps {
  title: string;
  linkSet: boolean;
  health: boolean | null;
  hint: ReactNode;
  rows: LinkRow[];
  saving: boolean;
  saveDisabled: boolean;
  clearShown: boolean;
  message: string | null;
  onSave: () => void;
  onClear: () => void;
}

export function LinkBlock(props: LinkBlockProps) {
  const { linkSet, health } = props;
  return (
    <div className="link-block">
      <h3 className="section-header link-header">
        {props.title}
        {linkSet && health !== null && (
          <span className={`dot ${health ? 'green' : 'red'}`} title={health ? 'Connected' : 'Unreachable'} />
        )}
        {linkSet && health === null && <span className="link-checking">checking…</span>}
      </h3>
      <p className="hint">{props.hint}</p>
      {props.rows.map((row) => (
        <div key={row.label} className="setting stacked link-row">
          <label>{row.label}</label>
          {row.field}
        </div>
      ))}
      <div className="link-buttons">
        <button className="btn primary flush" disabled={props.saveDisabled} onClick={props.onSave}>
          {props.saving ? 'Saving…' : 'Save & Restart'}
        </button>
        {props.clearShown && (
          <button className="btn flush" disabled={props.saving} onClick={props.onClear}>
            Clear
          </button>
        )}
      </div>
      <Hint text={props.message} style={{ marginTop: 8 }} />
    </div>
  );
}

// The token row: the stored token's preview with "Change", or the field for a new one.
export function TokenField(props: {
  preview: string | null;
  token: string;
  placeholder: string;
  onToken: (token: string) => void;
  onChange: () => void;
}) {
  if (props.preview !== null)
    return (
      <div className="token-line">
        <span className="value mono">{props.preview}</span>
        <button className="btn flush token-change" onClick={props.onChange}>
          Change
        </button>
      </div>
    );
  return (
    <input
      className="facts-input"
      type="password"
      placeholder={props.placeholder}
      value={props.token}
      onChange={(e) => props.onToken(e.target.value)}
    />
  );
}

export const TextField = (props: { placeholder: string; value: string; onText: (text: string) => void }) => (
  <input className="facts-input" placeholder={props.placeholder} value={props.value} onChange={(e) => props.onText(e.target.value)} />
);

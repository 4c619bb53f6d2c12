// The pieces every access screen is made of: the card under the vault's name, the error line
// above the primary button, the buttons, the password field and the folder field.
import type { ReactNode } from 'react';
import { open } from '@belmorix/bridge/dialog';

export function AccessCard({ children }: { children: ReactNode }) {
  return (
    <div className="backdrop">
      <header className="access-heading" data-drag-region="">
        <h1>Lockmere</h1>
        <p>Your secrets, secured</p>
      </header>
      <div className="access-card">{children}</div>
    </div>
  );
}

export function ErrorLine({ text }: { text: string }) {
  return text === '' ? null : (
    <p className="error-line" role="alert">
      {text}
    </p>
  );
}

export function PrimaryButton(props: { label: string; busyLabel: string; busy: boolean; disabled?: boolean; onClick: () => void }) {
  return (
    <button
      type="button"
      className={props.busy ? 'primary busy' : 'primary'}
      disabled={props.busy || props.disabled}
      onClick={props.onClick}
    >
      {props.busy ? props.busyLabel : props.label}
    </button>
  );
}

export function SecondaryButton({ label, onClick }: { label: string; onClick: () => void }) {
  return (
    <button type="button" className="secondary-button" onClick={onClick}>
      {label}
    </button>
  );
}

// No form around it: nothing the user types can end up in the page's address.
export function PasswordField(props: {
  placeholder: string;
  value: string;
  onChange: (value: string) => void;
  onEnter: () => void;
  autoFocus?: boolean;
}) {
  return (
    <input
      className="field"
      type="password"
      autoComplete="off"
      placeholder={props.placeholder}
      value={props.value}
      autoFocus={props.autoFocus}
      onChange={(e) => props.onChange(e.target.value)}
      onKeyDown={(e) => e.key === 'Enter' && props.onEnter()}
    />
  );
}

// A folder typed or chosen in the shell's folder dialog; a dialog that fails or is cancelled
// leaves the field as it was.
export function FolderField(props: { placeholder: string; value: string; onChange: (value: string) => void }) {
  const browse = async () => {
    try {
      const chosen = await open({ directory: true, multiple: false });
      if (typeof chosen === 'string') props.onChange(chosen);
    } catch {
      // the field keeps what it had
    }
  };
  return (
    <div className="path-row">
      <input
        className="field"
        placeholder={props.placeholder}
        value={props.value}
        spellCheck={false}
        onChange={(e) => props.onChange(e.target.value)}
      />
      <button type="button" className="browse" onClick={() => void browse()}>
        Browse
      </button>
    </div>
  );
}

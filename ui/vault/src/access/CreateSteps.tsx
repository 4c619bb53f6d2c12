// The three steps of a new vault: where it goes, its master password, and its recovery phrase,
// which is shown, copied or printed before the vault is made.
import { useEffect, useRef, useState } from 'react';
import { printRecoverySheet } from './recoverySheet.ts';
import { AccessCard, ErrorLine, FolderField, PasswordField, PrimaryButton, SecondaryButton } from './parts.tsx';

export const copiedMs = 2000;

export function LocationStep(props: {
  location: string;
  onLocation: (value: string) => void;
  error: string;
  onNext: () => void;
  onBack: () => void;
}) {
  return (
    <AccessCard>
      <h3>Step 1 of 3 — Choose Location</h3>
      <p className="secondary">
        Choose where to store your vault. Pick anywhere you like — Documents, iCloud Drive, Dropbox, etc.
      </p>
      <FolderField placeholder="e.g. ~/Documents/Lockmere" value={props.location} onChange={props.onLocation} />
      <p className="note">A new folder will be created at this location.</p>
      <ErrorLine text={props.error} />
      <button type="button" className="primary" disabled={props.location === ''} onClick={props.onNext}>
        Next
      </button>
      <SecondaryButton label="Back" onClick={props.onBack} />
    </AccessCard>
  );
}

export function PasswordStep(props: {
  password: string;
  onPassword: (value: string) => void;
  confirmation: string;
  onConfirmation: (value: string) => void;
  error: string;
  busy: boolean;
  onNext: () => void;
  onBack: () => void;
}) {
  return (
    <AccessCard>
      <h3>Step 2 of 3 — Create Master Password</h3>
      <PasswordField
        placeholder="Master password (min 8 characters)"
        value={props.password}
        onChange={props.onPassword}
        onEnter={props.onNext}
        autoFocus
      />
      <PasswordField placeholder="Confirm password" value={props.confirmation} onChange={props.onConfirmation} onEnter={props.onNext} />
      <ErrorLine text={props.error} />
      <PrimaryButton label="Next" busyLabel="Please wait..." busy={props.busy} onClick={props.onNext} />
      <SecondaryButton label="Back" onClick={props.onBack} />
    </AccessCard>
  );
}

export function PhraseGrid({ phrase }: { phrase: string }) {
  return (
    <div className="phrase-grid">
      {phrase.split(' ').map((word, i) => (
        <div key={i}>
          <span className="n">{i + 1}.</span>
          {word}
        </div>
      ))}
    </div>
  );
}

export function PhraseStep(props: { phrase: string; error: string; busy: boolean; onComplete: () => void }) {
  const [saved, setSaved] = useState(false);
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const sheet = useRef<() => void>(() => {});
  useEffect(
    () => () => {
      clearTimeout(timer.current);
      // The printed sheet holds the phrase; it goes when the phrase leaves the screen.
      sheet.current();
    },
    [],
  );

  const copy = async () => {
    try {
      await navigator.clipboard.writeText(props.phrase);
    } catch {
      return;
    }
    clearTimeout(timer.current);
    setCopied(true);
    timer.current = setTimeout(() => setCopied(false), copiedMs);
  };
  const print = () => {
    sheet.current();
    sheet.current = printRecoverySheet(props.phrase);
  };

  return (
    <AccessCard>
      <h3>Step 3 of 3 — Recovery Phrase</h3>
      <p className="secondary">
        Write this down and store it somewhere safe. You'll need it if you ever forget your password.
      </p>
      <PhraseGrid phrase={props.phrase} />
      <div className="button-pair">
        <button type="button" className={copied ? 'secondary-button copied' : 'secondary-button'} onClick={() => void copy()}>
          {copied ? '✓ Copied' : 'Copy to clipboard'}
        </button>
        <SecondaryButton label="Print / Save as PDF" onClick={print} />
      </div>
      <label className="check">
        <input type="checkbox" checked={saved} onChange={(e) => setSaved(e.target.checked)} />
        I've saved my recovery phrase
      </label>
      <ErrorLine text={props.error} />
      <PrimaryButton
        label="Complete Setup"
        busyLabel="Creating vault..."
        busy={props.busy}
        disabled={!saved}
        onClick={props.onComplete}
      />
    </AccessCard>
  );
}

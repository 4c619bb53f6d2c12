// The access screens of a vault that exists or is being found: unlock, restore from the phrase,
// the welcome choice and the two steps of opening a vault elsewhere. Each one only draws; the
// state and what the buttons do live in AccessScreen.
import { AccessCard, ErrorLine, FolderField, PasswordField, PrimaryButton, SecondaryButton } from './parts.tsx';

export interface PasswordProps {
  password: string;
  onPassword: (value: string) => void;
  error: string;
  busy: boolean;
  onSubmit: () => void;
}

export function UnlockScreen(props: PasswordProps & { onRestore: () => void }) {
  return (
    <AccessCard>
      <PasswordField placeholder="Master password" value={props.password} onChange={props.onPassword} onEnter={props.onSubmit} autoFocus />
      <ErrorLine text={props.error} />
      <PrimaryButton label="Unlock" busyLabel="Unlocking..." busy={props.busy} onClick={props.onSubmit} />
      <SecondaryButton label="Restore from recovery phrase" onClick={props.onRestore} />
    </AccessCard>
  );
}

export function RestoreScreen(props: {
  phrase: string;
  onPhrase: (value: string) => void;
  error: string;
  busy: boolean;
  onSubmit: () => void;
  onBack: () => void;
}) {
  return (
    <AccessCard>
      <h2>Restore from Recovery Phrase</h2>
      <p className="secondary">Enter your 24-word recovery phrase to regain access.</p>
      <textarea
        className="field"
        placeholder="word1 word2 word3 ... word24"
        value={props.phrase}
        spellCheck={false}
        autoFocus
        onChange={(e) => props.onPhrase(e.target.value)}
      />
      <ErrorLine text={props.error} />
      <PrimaryButton
        label="Restore Vault"
        busyLabel="Restoring..."
        busy={props.busy}
        disabled={props.phrase.trim() === ''}
        onClick={props.onSubmit}
      />
      <SecondaryButton label="Back" onClick={props.onBack} />
    </AccessCard>
  );
}

export function WelcomeScreen({ onCreate, onOpen }: { onCreate: () => void; onOpen: () => void }) {
  return (
    <AccessCard>
      <h2>Welcome to Lockmere</h2>
      <p className="secondary">Create a new vault or open an existing one.</p>
      <button type="button" className="primary" onClick={onCreate}>
        Create New Vault
      </button>
      <SecondaryButton label="Open Existing Vault" onClick={onOpen} />
    </AccessCard>
  );
}

export function OpenPickScreen(props: {
  path: string;
  onPath: (value: string) => void;
  error: string;
  busy: boolean;
  onContinue: () => void;
  onBack: () => void;
}) {
  return (
    <AccessCard>
      <h3>Open Existing Vault</h3>
      <p className="secondary">Choose the folder where your vault is stored.</p>
      <FolderField placeholder="Vault folder path" value={props.path} onChange={props.onPath} />
      <ErrorLine text={props.error} />
      <PrimaryButton
        label="Continue"
        busyLabel="Checking..."
        busy={props.busy}
        disabled={props.path === ''}
        onClick={props.onContinue}
      />
      <SecondaryButton label="Back" onClick={props.onBack} />
    </AccessCard>
  );
}

export function OpenPasswordScreen(props: PasswordProps & { path: string; onBack: () => void }) {
  return (
    <AccessCard>
      <h3>Open Existing Vault</h3>
      <p className="chosen-path">{props.path}</p>
      <PasswordField placeholder="Master password" value={props.password} onChange={props.onPassword} onEnter={props.onSubmit} autoFocus />
      <ErrorLine text={props.error} />
      <PrimaryButton label="Unlock Vault" busyLabel="Unlocking..." busy={props.busy} onClick={props.onSubmit} />
      <SecondaryButton label="Back" onClick={props.onBack} />
    </AccessCard>
  );
}

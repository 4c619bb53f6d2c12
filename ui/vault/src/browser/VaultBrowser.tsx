// Stands in for the unlocked view until it arrives; it takes the props the root hands it and
// keeps only the heading and the "Lock Vault" button that the real view has too.
import type { Vault } from '../vault/useVault.ts';

export interface VaultBrowserProps {
  secrets: Vault['secrets'];
  projects: Vault['projects'];
  assignmentMap: Vault['assignmentMap'];
  onLock: Vault['lock'];
  onAddSecret: Vault['addSecret'];
  getFields: Vault['getSecretFields'];
  onUpdateSecret: Vault['updateSecret'];
  onUpdateSecretFields: Vault['updateSecretFields'];
  onRenameSecret: Vault['renameSecret'];
  onDeleteSecret: Vault['deleteSecret'];
  onAddProject: Vault['addProject'];
  assignSecret: Vault['assignSecret'];
  unassignSecret: Vault['unassignSecret'];
  listSecretsForProject: Vault['listSecretsForProject'];
  getProjectsForSecret: Vault['getProjectsForSecret'];
}

export function VaultBrowser({ onLock }: VaultBrowserProps) {
  return (
    <div className="backdrop">
      <h1>All Items</h1>
      <button type="button" className="secondary-button" onClick={() => void onLock()}>
        Lock Vault
      </button>
    </div>
  );
}

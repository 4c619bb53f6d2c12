// The root: loading until the first status answer, then the access screens while the vault is
// locked and the browser while it is open.
import { AccessScreen } from './access/AccessScreen.tsx';
import { VaultBrowser } from './browser/VaultBrowser.tsx';
import { UpdateButton } from './updater/UpdateButton.tsx';
import { useVault } from './vault/useVault.ts';

export function VaultApp() {
  const vault = useVault();
  if (vault.loading) return <div className="backdrop">Loading...</div>;
  if (vault.isLocked) {
    return (
      <AccessScreen
        isInitialized={vault.isInitialized}
        unlock={vault.unlock}
        generateRecoveryPhrase={vault.generateRecoveryPhrase}
        saveRecovery={vault.saveRecovery}
        restoreFromPhrase={vault.restoreFromPhrase}
        checkVaultAt={vault.checkVaultAt}
        setVaultLocation={vault.setVaultLocation}
      />
    );
  }
  return (
    <VaultBrowser
      secrets={vault.secrets}
      projects={vault.projects}
      assignmentMap={vault.assignmentMap}
      onLock={vault.lock}
      onAddSecret={vault.addSecret}
      getFields={vault.getSecretFields}
      onUpdateSecret={vault.updateSecret}
      onUpdateSecretFields={vault.updateSecretFields}
      onRenameSecret={vault.renameSecret}
      onDeleteSecret={vault.deleteSecret}
      onAddProject={vault.addProject}
      assignSecret={vault.assignSecret}
      unassignSecret={vault.unassignSecret}
      listSecretsForProject={vault.listSecretsForProject}
      getProjectsForSecret={vault.getProjectsForSecret}
      updateControl={<UpdateButton />}
    />
  );
}

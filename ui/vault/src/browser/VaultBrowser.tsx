// The unlocked vault: the sidebar's tiles, the list of the chosen tile and the selected secret,
// with the dialogs opened from them.
import { useMemo, useState, type ReactNode } from 'react';
import { ConnectModal } from '../connect/ConnectModal.tsx';
import { AddSecretModal } from '../secret/AddSecretModal.tsx';
import { SecretDetail } from '../secret/SecretDetail.tsx';
import { DragStrip } from './DragStrip.tsx';
import { NewProjectModal } from './NewProjectModal.tsx';
import type {
  AddSecretArgs,
  AssignmentMap,
  FieldMap,
  NewSecretArgs,
  Project,
  SecretChanges,
  SecretMetadata,
} from './records.ts';
import { SecretList } from './SecretList.tsx';
import { Sidebar } from './Sidebar.tsx';
import { listTitle, projectOfSecret, projectOfTile, type Tile } from './tiles.ts';
import { useDisplayedList } from './useDisplayedList.ts';

export interface VaultBrowserProps {
  secrets: SecretMetadata[];
  projects: Project[];
  assignmentMap: AssignmentMap;
  onLock: () => Promise<unknown>;
  onAddSecret: (...args: AddSecretArgs) => Promise<unknown>;
  getFields: (name: string) => Promise<FieldMap>;
  onUpdateSecret: (id: string, changes: SecretChanges) => Promise<SecretMetadata>;
  onUpdateSecretFields: (id: string, fields: FieldMap) => Promise<unknown>;
  onRenameSecret: (id: string, newName: string) => Promise<SecretMetadata>;
  onDeleteSecret: (id: string) => Promise<unknown>;
  onAddProject: (name: string, path: string | null, color: string) => Promise<unknown>;
  assignSecret: (secretId: string, projectId: string) => Promise<unknown>;
  unassignSecret: (secretId: string, projectId: string) => Promise<unknown>;
  listSecretsForProject: (projectId: string) => Promise<SecretMetadata[]>;
  getProjectsForSecret: (secretId: string) => Promise<Project[]>;
  // The update check's button for the sidebar's footer, supplied by the application.
  updateControl?: ReactNode;
}

type Dialog = 'add-secret' | 'new-project' | 'connect' | null;

export function VaultBrowser(props: VaultBrowserProps) {
  const { secrets, projects, assignmentMap } = props;
  const [tile, setTile] = useState<Tile>('all');
  const [selected, setSelected] = useState<SecretMetadata | null>(null);
  const [dialog, setDialog] = useState<Dialog>(null);
  const displayed = useDisplayedList(tile, secrets, props.listSecretsForProject);
  const projectMap = useMemo(() => projectOfSecret(assignmentMap, projects), [assignmentMap, projects]);

  // The selection follows each refreshed list; a secret that left it stays shown as it last was.
  const [seenSecrets, setSeenSecrets] = useState(secrets);
  if (seenSecrets !== secrets) {
    setSeenSecrets(secrets);
    setSelected((current) => current && (secrets.find((s) => s.id === current.id) ?? current));
  }
  // A record that answers after another secret was selected must not replace that selection.
  const keepIfSelected = (record: SecretMetadata) => {
    setSelected((current) => (current?.id === record.id ? record : current));
    return record;
  };

  const selectTile = (next: Tile) => {
    setTile(next);
    setSelected(null);
  };
  const close = () => setDialog(null);
  const addSecret = async (...args: NewSecretArgs) => {
    const [name, kind, fields, tags, ai, notes, expiresAt, icon, origin] = args;
    await props.onAddSecret(name, kind, fields, tags, ai, notes, expiresAt, projectOfTile(tile), icon, origin);
    close();
  };
  const addProject = async (name: string, path: string | null, color: string) => {
    await props.onAddProject(name, path, color);
    close();
  };

  return (
    <div className="vault-browser" style={{ display: 'flex', height: '100%', paddingTop: 28, background: 'transparent' }}>
      <DragStrip style={{ position: 'fixed', top: 0, left: 0, right: 0, height: 28, zIndex: 50 }} />
      <Sidebar
        secrets={secrets}
        projects={projects}
        assignmentMap={assignmentMap}
        selectedTile={tile}
        onSelectTile={selectTile}
        onAddProject={() => setDialog('new-project')}
        onLock={() => void props.onLock().catch(() => {})}
        onConnectClaude={() => setDialog('connect')}
        updateControl={props.updateControl}
      />
      <SecretList
        secrets={displayed}
        selectedId={selected?.id ?? null}
        onSelect={setSelected}
        onAddSecret={() => setDialog('add-secret')}
        title={listTitle(tile, projects)}
        projectMap={projectMap}
      />
      {selected ? (
        <SecretDetail
          key={selected.id}
          secret={selected}
          onUpdate={(id, changes) => props.onUpdateSecret(id, changes).then(keepIfSelected)}
          onUpdateFields={props.onUpdateSecretFields}
          onRename={(id, name) => props.onRenameSecret(id, name).then(keepIfSelected)}
          onDelete={async (id) => {
            await props.onDeleteSecret(id);
            setSelected((current) => (current?.id === id ? null : current));
          }}
          getFields={props.getFields}
          getProjectsForSecret={props.getProjectsForSecret}
          allProjects={projects}
          onAssignProject={props.assignSecret}
          onUnassignProject={props.unassignSecret}
        />
      ) : (
        <div
          style={{
            flex: 1,
            display: 'flex',
            alignItems: 'center',
            justifyContent: 'center',
            fontSize: 15,
            color: 'rgba(235,235,245,0.35)',
            background: 'rgba(28,28,30,0.55)',
          }}
        >
          Select a secret
        </div>
      )}
      {dialog === 'add-secret' && <AddSecretModal onSave={addSecret} onClose={close} />}
      {dialog === 'new-project' && <NewProjectModal onSave={addProject} onClose={close} />}
      {dialog === 'connect' && <ConnectModal onClose={close} />}
    </div>
  );
}

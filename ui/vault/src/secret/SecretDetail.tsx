// The right column for one secret. It is built anew for each secret, so nothing it fetched or
// revealed outlives the selection.
import { useState } from 'react';
import { linkButton } from '../browser/Overlay.tsx';
import type { FieldMap, Origin, Project, SecretChanges, SecretMetadata } from '../browser/records.ts';
import { AccessCards } from './AccessCards.tsx';
import { DeleteConfirm } from './DeleteConfirm.tsx';
import { DetailHeader } from './DetailHeader.tsx';
import { FieldsCard } from './FieldsCard.tsx';
import { formatDate } from './fields.ts';
import { ProjectsCard } from './ProjectsCard.tsx';
import { card, cardHeading, chip } from './styles.ts';
import { useAlive } from '@belmorix/kit';
import { useFields } from './useFields.ts';

export interface SecretDetailProps {
  secret: SecretMetadata;
  onUpdate: (id: string, changes: SecretChanges) => Promise<unknown>;
  onUpdateFields: (id: string, fields: FieldMap) => Promise<unknown>;
  onRename: (id: string, newName: string) => Promise<unknown>;
  onDelete: (id: string) => Promise<unknown>;
  getFields: (name: string) => Promise<FieldMap>;
  getProjectsForSecret: (secretId: string) => Promise<Project[]>;
  allProjects: Project[];
  onAssignProject: (secretId: string, projectId: string) => Promise<unknown>;
  onUnassignProject: (secretId: string, projectId: string) => Promise<unknown>;
}

export function SecretDetail(props: SecretDetailProps) {
  const { secret } = props;
  const fields = useFields(secret.name, props.getFields);
  const [busy, setBusy] = useState(false);
  const [deleting, setDeleting] = useState(false);
  const alive = useAlive();

  // The slow actions share one busy flag; a failure shows nothing and leaves the view as it was,
  // so the caller learns only whether it worked.
  const run = async (action: () => Promise<unknown>): Promise<boolean> => {
    setBusy(true);
    try {
      await action();
      return true;
    } catch {
      return false;
    } finally {
      if (alive.current) setBusy(false);
    }
  };
  const update = (changes: SecretChanges) => run(() => props.onUpdate(secret.id, changes));
  const saveFields = async (map: FieldMap) => {
    const saved = await run(() => props.onUpdateFields(secret.id, map));
    if (saved && alive.current) fields.store(map);
    return saved;
  };
  const remove = async () => {
    await run(() => props.onDelete(secret.id));
    if (alive.current) setDeleting(false);
  };

  const dates: [string, number | null, boolean][] = [
    ['Created', secret.created_at, false],
    ['Updated', secret.updated_at, false],
    ['Last Accessed', secret.last_accessed, false],
    ['Expires', secret.expires_at, true],
  ];
  return (
    <div
      className="secret-detail"
      style={{
        flex: 1,
        overflowY: 'auto',
        padding: '48px 40px',
        background: 'rgba(28,28,30,0.55)',
        display: 'flex',
        flexDirection: 'column',
        gap: 20,
      }}
    >
      <DetailHeader
        secret={secret}
        busy={busy}
        update={update}
        rename={(name) => run(() => props.onRename(secret.id, name))}
      />
      <FieldsCard fields={fields} busy={busy} onSave={saveFields} />
      <section className="dates-card" style={{ ...card, padding: '4px 16px' }}>
        {dates
          .filter(([, value]) => value !== null)
          .map(([label, value, warn]) => (
            <div
              key={label}
              className="date-row"
              style={{
                display: 'flex',
                justifyContent: 'space-between',
                padding: '8px 0',
                fontSize: 13,
                borderTop: label === 'Created' ? 'none' : '1px solid rgba(84,84,88,0.3)',
                color: warn ? '#ff9f0a' : undefined,
              }}
            >
              <span>{label}</span>
              <span>{formatDate(value!)}</span>
            </div>
          ))}
      </section>
      <AccessCards
        secret={secret}
        busy={busy}
        onToggleRead={() => void update({ ai_accessible: !secret.ai_accessible })}
        onOrigin={(origin: Origin) => void update({ origin })}
      />
      {secret.notes && (
        <section style={card}>
          <h3 style={cardHeading}>Notes</h3>
          <p className="notes" style={{ whiteSpace: 'pre-wrap', margin: 0, fontSize: 13 }}>
            {secret.notes}
          </p>
        </section>
      )}
      {secret.tags.length > 0 && (
        <section style={card}>
          <h3 style={cardHeading}>Tags</h3>
          <div style={{ display: 'flex', flexWrap: 'wrap', gap: 6 }}>
            {secret.tags.map((t, i) => (
              <span key={i} className="tag" style={chip('rgba(118,118,128,0.24)')}>
                {t}
              </span>
            ))}
          </div>
        </section>
      )}
      <ProjectsCard
        secretId={secret.id}
        allProjects={props.allProjects}
        getProjectsForSecret={props.getProjectsForSecret}
        onAssignProject={props.onAssignProject}
        onUnassignProject={props.onUnassignProject}
      />
      <button
        type="button"
        onClick={() => setDeleting(true)}
        style={{ ...linkButton('#ff453a', 14), alignSelf: 'center' }}
      >
        Delete Secret
      </button>
      {deleting && (
        <DeleteConfirm name={secret.name} busy={busy} onDelete={() => void remove()} onClose={() => setDeleting(false)} />
      )}
    </div>
  );
}

// The vault card: whether the vault runs and is locked, unlocking and locking it, its secrets and
// copying one field of a secret, all through the back end's vault client.
import { useEffect, useRef, type CSSProperties } from 'react';
import type { CardBodyProps, CardFaces } from '../../document/cardKinds.ts';
import { stopPress } from '../terminal/stopPress.ts';
import { createViewChannel } from '../viewChannel.ts';
import { fixedTitle, StatusDot, SuiteBack } from './SuiteParts.tsx';
import { rowOf, useVault, type VaultView } from './useVault.ts';
import { kindBadges, type SecretRow } from './vaultModel.ts';

const vaultChannel = createViewChannel<VaultView>();

function Badge({ kind }: { kind: string }) {
  const b = kindBadges[kind] ?? { badge: kind.toLowerCase(), color: '--text-secondary' };
  const style = { color: `var(${b.color})`, background: `color-mix(in srgb, var(${b.color}) 13%, transparent)` } as CSSProperties;
  return (
    <span className="vault-badge" style={style}>
      {b.badge}
    </span>
  );
}

function Secret({ view, secret }: { view: VaultView; secret: SecretRow }) {
  const row = rowOf(view, secret.name);
  return (
    <li className="vault-row" data-secret={secret.name}>
      <div className="vault-secret" onClick={() => view.toggle(secret.name)} {...stopPress}>
        <Badge kind={secret.kind} />
        <span className="vault-name">{secret.name}</span>
        {secret.aiAccessible && <span title="AI accessible">✦</span>}
        <span className="vault-chevron">{row.open ? '▾' : '▸'}</span>
      </div>
      {row.loading && <div className="suite-muted">loading…</div>}
      {row.error !== null && <div className="suite-danger">{row.error}</div>}
      {row.open && (
        <div className="vault-fields">
          {row.fields.map((f) => (
            <button key={f} type="button" data-field={f} onClick={() => view.copy(secret.name, f)} {...stopPress}>
              {f}
              {row.copied === f && ' ✓'}
            </button>
          ))}
        </div>
      )}
    </li>
  );
}

function Locked({ view }: { view: VaultView }) {
  const field = useRef<HTMLInputElement>(null);
  useEffect(() => field.current?.focus(), []);
  const focus = () => field.current?.focus();
  return (
    <div className="suite-card vault locked">
      <div className="suite-empty">🔒 vault locked</div>
      <input
        ref={field}
        type="password"
        className={view.unlockError !== null ? 'vault-password error' : 'vault-password'}
        placeholder="master password"
        aria-label="master password"
        value={view.password}
        onChange={(e) => view.setPassword(e.target.value)}
        onKeyDown={(e) => e.key === 'Enter' && void view.unlock(focus)}
        {...stopPress}
      />
      {view.unlockError !== null && <div className="suite-danger vault-error">{view.unlockError}</div>}
      <button type="button" disabled={view.password === '' || view.unlocking} onClick={() => void view.unlock(focus)} {...stopPress}>
        {view.unlocking ? 'unlocking…' : 'unlock'}
      </button>
      {view.status.secretCount > 0 && <div className="suite-muted">{view.status.secretCount} secrets stored</div>}
    </div>
  );
}

function VaultBody({ card }: CardBodyProps) {
  const view = useVault();
  vaultChannel.usePublish(card.id, view);
  if (!view.status.running)
    return (
      <div className="suite-card vault">
        <div className="suite-empty">⬡ Lockmere not running</div>
      </div>
    );
  if (view.status.locked) return <Locked view={view} />;
  return (
    <div className="suite-card vault open">
      <div className="suite-row">
        <span className="suite-label">secrets</span>
        <span className="vault-count">{view.secrets.length}</span>
      </div>
      {view.secrets.length === 0 ? (
        <div className="suite-empty">no secrets</div>
      ) : (
        <ul className="vault-list">
          {view.secrets.map((s) => (
            <Secret key={s.id || s.name} view={view} secret={s} />
          ))}
        </ul>
      )}
    </div>
  );
}

function VaultExtra({ card }: CardBodyProps) {
  const view = vaultChannel.useValue(card.id);
  const s = view?.status;
  const color = !s?.running ? '--text-muted' : s.locked ? '--warning' : '--success';
  return (
    <>
      {s?.running && !s.locked && (
        <button type="button" className="vault-lock" title="Lock vault" aria-label="Lock vault" onClick={view!.lock} {...stopPress}>
          🔒
        </button>
      )}
      <StatusDot color={color} title={!s?.running ? 'Not running' : s.locked ? 'Locked' : 'Open'} />
    </>
  );
}

function VaultBack({ card, flip, beginMove }: CardBodyProps) {
  const view = vaultChannel.useValue(card.id);
  const s = view?.status;
  const open = s?.running && !s.locked;
  return (
    <SuiteBack
      label="⬡ lockmere"
      flip={flip}
      beginMove={beginMove}
      sections={[
        {
          heading: '◈ Vault',
          rows: [
            { label: 'STATUS', value: !s?.running ? 'OFFLINE' : s.locked ? 'LOCKED' : 'OPEN' },
            { label: 'SECRETS', value: open ? String(view!.secrets.length) : '—' },
            { label: 'ENGINE', value: 'LOCKMERE' },
          ],
        },
      ]}
    />
  );
}

export const vaultFaces: CardFaces = { body: VaultBody, back: VaultBack, extra: VaultExtra, title: fixedTitle('Lockmere') };
